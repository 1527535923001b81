#include "cefclient/frame_guard.h"

#include "cefclient/trusted_origins.h"

#include <toolbox/ksid_blanking.h>
#include <toolbox/log/normal_log.h>

#include <QSet>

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

} // namespace

bool FrameGuard::refuses(const QUrl& url)
{
    // Content the trusted page wrote itself: it takes no origin of another server.
    static const QSet<QString> ownContent { QStringLiteral("about"), QStringLiteral("data"),
        QStringLiteral("blob") };
    if (ownContent.contains(url.scheme().toLower()) || TrustedOrigins::get().contains(url))
        return false;
    toolbox::log::NormalLog(QStringLiteral("warning"), QStringLiteral(__FILE__), __LINE__)
        << QStringLiteral("refused a frame of another origin [%1]")
               .arg(toolbox::blankKsid(url.toString(QUrl::FullyEncoded)));
    return true;
}

void FrameGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (makesFrame(info.resourceType()) && refuses(info.requestUrl()))
        info.block(true);
}

} // namespace cefclient
