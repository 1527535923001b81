#include "cef/navigation_guard.h"

#include <cefapp/page_policy.h>
#include <toolbox/log/normal_log.h>

namespace kivra_launcher::cef_namespace {

bool NavigationGuard::isAllowedScheme(const QString& scheme)
{
    // Stricter than the main program's navigation hook: the developer tools' own pages are refused too.
    return cefapp::isAllowedScheme(scheme, cefapp::DevToolsPages::Refused);
}

bool NavigationGuard::refuses(const QUrl& url)
{
    if (isAllowedScheme(url.scheme()))
        return false;
    toolbox::log::NormalLog(QStringLiteral("warning"), QStringLiteral("src/cef"), __LINE__)
        << QStringLiteral("request refused: scheme[%1]").arg(url.scheme());
    return true;
}

void NavigationGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (refuses(info.requestUrl()))
        info.block(true);
}

} // namespace kivra_launcher::cef_namespace
