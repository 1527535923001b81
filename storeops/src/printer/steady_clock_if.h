#pragma once

#include <chrono>

namespace storeops {

// A clock that never jumps (not at midnight, not when the wall clock is set), so that print times are
// measured as elapsed time; tests inject one they move by hand. Safe to call from any thread.
class SteadyClockIF
{
public:
    virtual ~SteadyClockIF() = default;
    virtual std::chrono::milliseconds now() const = 0;
};

} // namespace storeops
