/*
 * Backs the proxy configuration calls with one selector for the whole process. The selector reads
 * the proxy list from the settings store and measures candidates with ICMP echoes. Proxy setup
 * itself is switched off. The start-address check compares the system's DNS answer with the public
 * resolvers' answer.
 */
#include "storeops/proxy_config.h"

#include "service_utility/icmp_proxy_prober.h"
#include "service_utility/proxy_selector.h"
#include "service_utility/start_url_dns.h"
#include "storeops/db/json_db.h"
#include "storeops/db/json_db_browser.h"
#include "storeops/profile/agent_context.h"

namespace storeops {

namespace {

QList<ProxySelector::ProxyServerInfo> configuredProxies()
{
    return settingsStore().reader().proxyServersInfo();
}

ProxySelector& processSelector()
{
    // Built on the first call and kept for the process; the list is read through configuredProxies
    // only when a choice is requested.
    static ProxySelector selector(
        configuredProxies, std::make_unique<IcmpProxyProber>(), ProxySelector::Limits());
    return selector;
}

} // namespace

bool ProxyConfig::bestProxy(QString& address, int& port, QString& host)
{
    return processSelector().bestProxy(address, port, host);
}

bool ProxyConfig::needSetProxy()
{
    return false;
}

void ProxyConfig::initProxySetting() { }

bool ProxyConfig::startUrlDnsMatches()
{
    return storeops::startUrlDnsMatches(settingsStore().reader().startUrl(), {}, publicDnsResolvers());
}

} // namespace storeops
