#pragma once

#include "storeops/monotonic_clock_if.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace storeops_test {

// A steady clock that moves only when the test moves it.
class ManualClock : public storeops::MonotonicClockIF
{
public:
    explicit ManualClock(std::chrono::milliseconds start = std::chrono::milliseconds(0))
        : now_(start.count())
    {
    }
    std::int64_t nowMs() const override { return now_.load(); }
    void set(std::chrono::milliseconds time) { now_.store(time.count()); }
    void advance(std::chrono::milliseconds step) { now_.fetch_add(step.count()); }

private:
    std::atomic<std::int64_t> now_;
};

} // namespace storeops_test
