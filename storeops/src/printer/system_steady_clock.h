#pragma once

#include "printer/steady_clock_if.h"

namespace storeops {

// The machine's monotonic clock.
class SystemSteadyClock : public SteadyClockIF
{
public:
    std::chrono::milliseconds now() const override;
};

} // namespace storeops
