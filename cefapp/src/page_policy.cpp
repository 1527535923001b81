/*
 * Decides which URL schemes pages may use, and makes a page refuse every HTTP and proxy login it
 * is asked for.
 */
#include "cefapp/page_policy.h"

#include <QAuthenticator>
#include <QSet>
#include <QUrl>
#include <QWebEnginePage>

namespace cefapp {

bool isAllowedScheme(const QString& scheme, DevToolsPages devTools)
{
    static const QSet<QString> allowed { QStringLiteral("http"), QStringLiteral("https"),
        QStringLiteral("kivra"), QStringLiteral("about"), QStringLiteral("data"), QStringLiteral("blob") };
    // Lower-casing first makes the match case-insensitive, so "HTTPS" passes.
    const QString lower = scheme.toLower();
    // devtools passes only when the caller opts in; otherwise it falls through to the set, which
    // does not hold it.
    if (devTools == DevToolsPages::Allowed && lower == QLatin1String("devtools"))
        return true;
    return allowed.contains(lower);
}

void refuseLogins(QWebEnginePage* page, const std::function<void()>& onRefused)
{
    if (!page)
        return;
    const auto refuse = [onRefused](QAuthenticator* authenticator) {
        *authenticator = QAuthenticator();
        if (onRefused)
            onRefused();
    };
    // The page is also the context object, so both connections end with the page.
    QObject::connect(page, &QWebEnginePage::authenticationRequired, page,
        [refuse](const QUrl&, QAuthenticator* authenticator) { refuse(authenticator); });
    QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
        [refuse](const QUrl&, QAuthenticator* authenticator, const QString&) { refuse(authenticator); });
}

} // namespace cefapp
