#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace cefclient {

// Refuses every frame of any depth whose document would come from an origin the main program does not
// trust (TrustedOrigins). The engine runs without same-origin checks, so a frame of another origin
// could reach the top page and call the desktop with the top page's origin. The profile's interceptor
// sees each frame's request and each redirect of it, also those that navigation hooks miss (objects,
// embeds); the client's navigation hook refuses the same addresses earlier where it is asked. Frames
// that a trusted page makes itself (about:blank, about:srcdoc, data:, blob:) stay; so do top-level
// pages, which the client's navigation hook keeps. A frame that stays but has an opaque origin (data:,
// sandboxed) is emptied before it runs a script, by the page bridge. Each refusal leaves one log line
// naming the address. Called on the engine's thread for requests.
class FrameGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // True, with the log line, when no frame may show the address. Any thread.
    static bool refuses(const QUrl& url);
};

} // namespace cefclient
