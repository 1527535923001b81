#include "hostos/network.h"

#include "platform/dns_query.h"

namespace hostos::network {

QString removeScheme(const QString& urlOrHost)
{
    static const QString scheme = QStringLiteral("http://");
    if (!urlOrHost.startsWith(scheme, Qt::CaseInsensitive))
        return urlOrHost;
    QString bare = urlOrHost;
    return bare.remove(scheme);
}

std::vector<std::string> checkDNS(const std::string& host, const std::vector<std::string>& dnsServers)
{
    const QByteArray bare = removeScheme(QString::fromStdString(host)).toUtf8();
    return platform::queryARecords(bare.toStdString(), dnsServers);
}

QString getIpByHostFromDNS(const QString& host, const QList<QString>& dnsServers)
{
    std::vector<std::string> servers;
    for (const QString& server : dnsServers)
        servers.push_back(server.toLocal8Bit().toStdString());
    const std::vector<std::string> addresses = checkDNS(host.toLocal8Bit().toStdString(), servers);
    // A query with no answers gives a null QString; otherwise the first address, in the order the
    // query returned them.
    return addresses.empty() ? QString() : QString::fromStdString(addresses.front());
}

} // namespace hostos::network
