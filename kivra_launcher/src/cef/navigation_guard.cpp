#include "cef/navigation_guard.h"

#include <toolbox/log/normal_log.h>

#include <QStringList>

namespace kivra_launcher::cef_namespace {

bool NavigationGuard::isAllowedScheme(const QString& scheme)
{
    static const QStringList allowed = { QStringLiteral("kivra"), QStringLiteral("http"),
        QStringLiteral("https"), QStringLiteral("about"), QStringLiteral("blob"), QStringLiteral("data") };
    return allowed.contains(scheme.toLower());
}

void NavigationGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    if (isAllowedScheme(url.scheme()))
        return;
    info.block(true);
    toolbox::log::NormalLog(QStringLiteral("warning"), QStringLiteral("src/cef"), __LINE__)
        << QStringLiteral("request refused: scheme[%1]").arg(url.scheme());
}

} // namespace kivra_launcher::cef_namespace
