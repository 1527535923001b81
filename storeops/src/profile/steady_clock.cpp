/*
 * Reads the steady clock as whole milliseconds since its epoch, truncated, for MonotonicClockIF
 * users.
 */
#include "profile/steady_clock.h"

#include <chrono>

namespace storeops {

std::int64_t SteadyClock::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace storeops
