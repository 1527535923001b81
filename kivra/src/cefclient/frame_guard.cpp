#include "cefclient/frame_guard.h"

#include "cefclient/trusted_origins.h"

#include <pageshell/html_blob.h>
#include <toolbox/ksid_blanking.h>
#include <toolbox/log/normal_log.h>

namespace cefclient {

namespace {

// The requests that put a document of their own into the page: frames, and objects and embeds, which
// show an HTML document like a frame.
bool makesFrame(QWebEngineUrlRequestInfo::ResourceType type)
{
    return type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame
        || type == QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame
        || type == QWebEngineUrlRequestInfo::ResourceTypeObject;
}

// Leaves the refusal's log line; true.
bool refusal(const QString& what)
{
    toolbox::log::NormalLog(QStringLiteral("warning"), QStringLiteral(__FILE__), __LINE__)
        << QStringLiteral("refused a frame of %1").arg(what);
    return true;
}

// A service worker answers the documents of its scope before any request reaches this guard, from the
// network, from its cache or made up, and the engine parses such a document before the page bridge runs
// in it: one sent with a CSP sandbox header would run its scripts with an opaque origin. Our pages need
// no worker, so none is let in: its script never loads and its registration fails.
void refuseWorker(const QUrl& script)
{
    toolbox::log::NormalLog(QStringLiteral("warning"), QStringLiteral(__FILE__), __LINE__)
        << QStringLiteral("refused a service worker [%1]")
               .arg(toolbox::blankKsid(script.toString(QUrl::FullyEncoded)));
}

} // namespace

bool FrameGuard::refuses(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // about:blank and about:srcdoc: documents the page writes itself, of the page's own origin.
    if (scheme == QLatin1String("about"))
        return false;
    // A data: document has an opaque origin, and the engine parses one that is not HTML before the page
    // bridge can stop it: its scripts would run. No frame needs one.
    if (scheme == QLatin1String("data"))
        return refusal(QStringLiteral("a data: document"));
    const QString address = toolbox::blankKsid(url.toString(QUrl::FullyEncoded));
    // A page's own blob keeps the page's origin unless its frame is sandboxed, and it is parsed as early
    // as a data: document: only an HTML one, which the page bridge marks, may be shown in a frame.
    if (scheme == QLatin1String("blob") && !pageshell::isMarkedHtmlBlob(url))
        return refusal(QStringLiteral("a blob that is not an HTML document [%1]").arg(address));
    if (TrustedOrigins::get().contains(url))
        return false;
    return refusal(QStringLiteral("another origin [%1]").arg(address));
}

void FrameGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker) {
        refuseWorker(info.requestUrl());
        info.block(true);
    } else if (makesFrame(info.resourceType()) && refuses(info.requestUrl())) {
        info.block(true);
    }
}

} // namespace cefclient
