#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace cefclient {

// Refuses every frame of any depth whose document would come from an origin the main program does not
// trust (TrustedOrigins). The engine runs without same-origin checks, so a frame of another origin
// could reach the top page and call the desktop with the top page's origin. The profile's interceptor
// sees each frame's request and each redirect of it, also those that navigation hooks miss (objects,
// embeds); the client's navigation hook refuses the same addresses earlier where it is asked. Frames
// that a trusted page writes itself (about:blank, about:srcdoc) stay, and so do its blobs of an HTML
// document; data: documents and other blobs, which the engine parses before the page bridge runs in
// them, never load. Top-level pages are the client's navigation hook's. A frame that stays but has an
// opaque origin (sandboxed, sent with a CSP sandbox header) is stopped before it runs a script, by the
// page bridge. No service worker is let in either (its script never loads), as the documents a worker
// answers are parsed before the page bridge runs in them. Each refusal leaves one log line. Called on
// the engine's thread for requests.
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
