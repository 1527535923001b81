/*
 * Gives one measurement a fixed end time and a stop flag that another thread can raise; pause
 * sleeps on the condition variable until the earlier of its own end and the deadline, and wakes
 * early on stop.
 */
#include "service_utility/probe_budget.h"

namespace storeops {

ProbeBudget::ProbeBudget(std::chrono::milliseconds total)
    : deadline_(std::chrono::steady_clock::now() + total)
{
}

bool ProbeBudget::pause(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait never runs past the deadline: with 3000 ms asked and 1000 ms left, it ends after
    // 1000 ms.
    const auto until = std::min(deadline_, std::chrono::steady_clock::now() + duration);
    wake_.wait_until(lock, until, [this] { return stopped_; });
    return !stopped_ && std::chrono::steady_clock::now() < deadline_;
}

bool ProbeBudget::exhausted() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_ || std::chrono::steady_clock::now() >= deadline_;
}

void ProbeBudget::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
}

} // namespace storeops
