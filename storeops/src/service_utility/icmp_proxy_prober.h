#pragma once

#include "service_utility/proxy_prober_if.h"

namespace storeops {

// Probes with ICMP echoes from a socket of this process: no child process, no command line.
class IcmpProxyProber : public ProxyProberIF
{
public:
    hostos::network::PingInfo probe(
        const QString& host, int count, unsigned int intervalMs, ProbeBudget& budget) override;
};

} // namespace storeops
