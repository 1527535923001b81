#pragma once

#include "printer/steady_clock_if.h"

#include <atomic>

namespace storeops_test {

// A steady clock that moves only when the test moves it.
class ManualClock : public storeops::SteadyClockIF
{
public:
    explicit ManualClock(std::chrono::milliseconds start = std::chrono::milliseconds(0))
        : now_(start.count())
    {
    }
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(now_.load()); }
    void set(std::chrono::milliseconds time) { now_.store(time.count()); }
    void advance(std::chrono::milliseconds step) { now_.fetch_add(step.count()); }

private:
    std::atomic<long long> now_;
};

} // namespace storeops_test
