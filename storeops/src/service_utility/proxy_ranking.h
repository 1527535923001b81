#pragma once

#include <hostos/ping.h>

#include <vector>

// How proxy candidates are ranked from their ping measurements. Plain functions without state.
namespace storeops::proxy_ranking {

enum class LossGroup { Good, Fair, Poor };

// Good below 20 % lost, fair below 60 %, poor otherwise (also when no echo was sent). The ratio is
// narrowed to single precision, so exactly 0.2 and 0.6 fall into the worse group.
LossGroup lossGroup(const hostos::network::PingInfo& measurement);

// Among the candidates at the given positions (ascending), the first with the smallest average
// time, or the first with the fewest lost echoes. -1 for an empty group.
int fastestProxy(const std::vector<int>& group, const std::vector<hostos::network::PingInfo>& measurements);
int leastLossProxy(const std::vector<int>& group, const std::vector<hostos::network::PingInfo>& measurements);

// The position of the best candidate: the fastest good one, else the least lossy fair one, else the
// least lossy poor one; 0 when nothing else decides. -1 without candidates.
int pickProxy(const std::vector<hostos::network::PingInfo>& measurements);

} // namespace storeops::proxy_ranking
