/*
 * Pings a host one echo at a time and merges the single-echo results into one summary.
 */
#include "service_utility/icmp_proxy_prober.h"

#include "service_utility/probe_budget.h"

#include <hostos/network.h>

#include <algorithm>

namespace storeops {

using hostos::network::PingInfo;

PingInfo IcmpProxyProber::probe(const QString& host, int count, unsigned int intervalMs, ProbeBudget& budget)
{
    // One echo at a time, so that the budget can end the series between two echoes.
    PingInfo summary(hostos::network::removeScheme(host));
    unsigned long long sum = 0;
    int answered = 0;
    for (int i = 0; i < count && !budget.exhausted(); ++i) {
        const PingInfo echo = hostos::network::ping(host, 1, 0);
        summary.sent += echo.sent;
        summary.lost += echo.lost;
        // A failed echo ends the series; its sent and lost counts have already been added.
        if (echo.failed) {
            summary.failed = true;
            break;
        }
        if (echo.sent > echo.lost) {
            // The minimum and maximum start from the first answered echo. The average is the
            // integer mean of the answered echoes' times, so 10, 13 and 20 ms give 14. The address
            // is that of the last answer.
            summary.maxTime = answered == 0 ? echo.averageTime : std::max(summary.maxTime, echo.averageTime);
            summary.minTime = answered == 0 ? echo.averageTime : std::min(summary.minTime, echo.averageTime);
            sum += echo.averageTime;
            ++answered;
            summary.address = echo.address;
        }
        if (!budget.pause(std::chrono::milliseconds(intervalMs)))
            break;
    }
    if (answered > 0)
        summary.averageTime = static_cast<unsigned int>(sum / static_cast<unsigned long long>(answered));
    return summary;
}

} // namespace storeops
