#pragma once

#include <hostos/ping.h>

#include <QString>

namespace storeops {

class ProbeBudget;

// Measures how well one proxy host answers. Called on the proxy selector's measuring thread only.
class ProxyProberIF
{
public:
    virtual ~ProxyProberIF() = default;

    // `count` echoes to the host, pausing `intervalMs` after each through the budget; ends early with
    // what it has measured when the budget runs out.
    virtual hostos::network::PingInfo probe(
        const QString& host, int count, unsigned int intervalMs, ProbeBudget& budget)
        = 0;
};

} // namespace storeops
