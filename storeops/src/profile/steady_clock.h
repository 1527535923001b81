/*
 * The default MonotonicClockIF: milliseconds from the machine's steady clock.
 */
#pragma once

#include "storeops/monotonic_clock_if.h"

namespace storeops {

class SteadyClock : public MonotonicClockIF
{
public:
    std::int64_t nowMs() const override;
};

} // namespace storeops
