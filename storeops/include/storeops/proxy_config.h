#pragma once

#include <QString>

namespace storeops {

// The proxy server the installation may use, picked once per agent run from the basis settings'
// "proxy_servers". HTTP transfers of this system always go direct; the choice is only handed out.
// Any thread.
class ProxyConfig
{
public:
    // True with the outputs set when a proxy is chosen. The first call with two or more proxies starts
    // their measurement and waits for it only a few seconds: false until it has chosen.
    static bool bestProxy(QString& address, int& port, QString& host);
    // Always false.
    static bool needSetProxy();
    // Nothing to prepare.
    static void initProxySetting();
    // Whether the start page's host resolves to the same address through the system's and through
    // public resolvers.
    static bool startUrlDnsMatches();
};

} // namespace storeops
