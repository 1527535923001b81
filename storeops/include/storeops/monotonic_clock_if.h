#pragma once

#include <cstdint>

namespace storeops {

// Milliseconds on a clock that never goes back (wall-clock changes don't move it). Any thread.
class MonotonicClockIF
{
public:
    virtual ~MonotonicClockIF() = default;
    virtual std::int64_t nowMs() const = 0;
};

} // namespace storeops
