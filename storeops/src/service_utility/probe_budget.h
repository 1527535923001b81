#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace storeops {

// Bounds one proxy measurement: a deadline for the whole run, and a stop its owner may ask for at any
// time (the agent exits). The measuring thread pauses through it; the owner calls stop from another.
class ProbeBudget
{
public:
    explicit ProbeBudget(std::chrono::milliseconds total);

    // Waits up to `duration`; false when the deadline has passed or a stop was asked meanwhile.
    bool pause(std::chrono::milliseconds duration);
    bool exhausted() const;
    void stop();

private:
    const std::chrono::steady_clock::time_point deadline_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
};

} // namespace storeops
