#include "service_utility/start_url_dns.h"

#include <hostos/network.h>

#include <QUrl>

namespace storeops {

namespace {

// DNS wants the bare host name, not the whole address of the start page.
QString hostOf(const QString& startUrl)
{
    const QUrl url(startUrl, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url.host() : startUrl;
}

} // namespace

const QList<QString>& publicDnsResolvers()
{
    static const QList<QString> resolvers { QStringLiteral("8.8.8.8"), QStringLiteral("1.1.1.1") };
    return resolvers;
}

bool startUrlDnsMatches(
    const QString& startUrl, const QList<QString>& localServers, const QList<QString>& publicResolvers)
{
    const QString host = hostOf(startUrl);
    const QString local = hostos::network::getIpByHostFromDNS(host, localServers);
    if (local.isEmpty())
        return false;
    return local == hostos::network::getIpByHostFromDNS(host, publicResolvers);
}

} // namespace storeops
