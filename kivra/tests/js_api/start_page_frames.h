#pragma once

#include "jsapi_fixture.h"

#include "loopback_http_server.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QWebEnginePage;

namespace jsapi_test {

// A page of tests/data/web, served as text/html.
LoopbackHttpServer::Response webPage(const QString& name);
LoopbackHttpServer::Response redirectTo(const QString& address);
// The requests the server had for the path, whatever their query.
int requestsFor(const LoopbackHttpServer& server, const QByteArray& path);
// The text as a JavaScript string literal.
QString jsString(const QString& text);
// The pages of the popups shown.
QList<QWebEnginePage*> popupPages();

// The main program's engine showing a start page from one loopback server beside a second one of
// another origin; warnings are logged.
class StartPageFrames : public JsApiTest
{
protected:
    void SetUp() override;

    // The texts the start page's frames posted to it.
    QStringList messages();
    // The ids of the replies the start page got.
    QStringList answered();
    // The ids of those that refused the call (the page's bridge closed: the error "CALL_REFUSED"), and
    // of all others.
    QStringList refused();
    QStringList answeredNotRefused();
    QString startPort() const;

    LoopbackHttpServer start_;
    LoopbackHttpServer foreign_;
};

} // namespace jsapi_test
