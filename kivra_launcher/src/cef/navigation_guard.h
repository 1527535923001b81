#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace kivra_launcher::cef_namespace {

// Refuses every request of a launcher page whose scheme is not kivra, http, https, about, blob or data:
// a page, or a script injected into one, must not read local files or start other programs' handlers.
// Runs on the engine's IO thread.
class NavigationGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    static bool isAllowedScheme(const QString& scheme);
    // True, with a log line, when a request for the address must not go out. Any thread.
    static bool refuses(const QUrl& url);
};

} // namespace kivra_launcher::cef_namespace
