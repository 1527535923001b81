/*
 * Ranks proxy candidates from their ping results. Each candidate is sorted into a loss group, and
 * the best group that has members decides the rule. The winning position goes back to the
 * selector. On a tie the earlier position is kept, because only a strictly better value replaces
 * the current best.
 */
#include "service_utility/proxy_ranking.h"

namespace storeops::proxy_ranking {

using hostos::network::PingInfo;

LossGroup lossGroup(const PingInfo& measurement)
{
    // Guards the division below: a measurement with nothing sent is Poor.
    if (measurement.sent <= 0)
        return LossGroup::Poor;
    // Example: 4 lost of 20 sent is 0.2, which as a float is not below 0.2f, so the candidate is
    // Fair.
    const auto ratio = static_cast<float>(static_cast<double>(measurement.lost) / measurement.sent);
    if (ratio < 0.2f)
        return LossGroup::Good;
    if (ratio < 0.6f)
        return LossGroup::Fair;
    return LossGroup::Poor;
}

int fastestProxy(const std::vector<int>& group, const std::vector<PingInfo>& measurements)
{
    int best = -1;
    for (int position : group) {
        if (best < 0 || measurements[position].averageTime < measurements[best].averageTime)
            best = position;
    }
    return best;
}

int leastLossProxy(const std::vector<int>& group, const std::vector<PingInfo>& measurements)
{
    int best = -1;
    for (int position : group) {
        // Loss counts are compared as unsigned values.
        if (best < 0
            || static_cast<unsigned int>(measurements[position].lost)
                < static_cast<unsigned int>(measurements[best].lost))
            best = position;
    }
    return best;
}

int pickProxy(const std::vector<PingInfo>& measurements)
{
    if (measurements.empty())
        return -1;
    std::vector<int> good;
    std::vector<int> fair;
    std::vector<int> poor;
    for (int position = 0; position < static_cast<int>(measurements.size()); ++position) {
        switch (lossGroup(measurements[position])) {
        case LossGroup::Good:
            good.push_back(position);
            break;
        case LossGroup::Fair:
            fair.push_back(position);
            break;
        case LossGroup::Poor:
            poor.push_back(position);
            break;
        }
    }
    int best = -1;
    if (!good.empty())
        best = fastestProxy(good, measurements);
    else if (!fair.empty())
        best = leastLossProxy(fair, measurements);
    else
        best = leastLossProxy(poor, measurements);
    // Keeps the result a valid position whenever measurements is not empty.
    return best < 0 ? 0 : best;
}

} // namespace storeops::proxy_ranking
