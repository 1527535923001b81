#include "hostos/print/write_limit.h"

#include <algorithm>

namespace hostos::print {

WriteLimit::WriteLimit(Clock::time_point deadline)
    : deadline_(deadline)
{
}

WriteLimit::WriteLimit(Clock::duration idleSpan)
    : idleSpan_(idleSpan)
    , deadline_(Clock::now() + idleSpan)
{
}

void WriteLimit::end()
{
    ended_ = true;
}

bool WriteLimit::isOver() const
{
    return ended_ || Clock::now() >= deadline_.load();
}

std::chrono::milliseconds WriteLimit::remaining(std::chrono::milliseconds cap) const
{
    if (ended_)
        return std::chrono::milliseconds(0);
    const Clock::time_point deadline = deadline_.load();
    const Clock::time_point now = Clock::now();
    if (now >= deadline)
        return std::chrono::milliseconds(0);
    if (deadline - now >= cap)
        return cap;
    // Rounded up, so that a wait for what is left does not end just before the deadline.
    return std::max(
        std::chrono::milliseconds(1), std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
}

void WriteLimit::tookBytes() const
{
    ++progress_;
    if (idleSpan_ == Clock::duration::zero())
        return;
    const Clock::time_point now = Clock::now();
    const Clock::time_point moved = now + idleSpan_;
    Clock::time_point deadline = deadline_.load();
    // Only forward, and never past a deadline already reached.
    while (now < deadline && deadline < moved && !deadline_.compare_exchange_weak(deadline, moved)) { }
}

std::uint64_t WriteLimit::progress() const
{
    return progress_.load();
}

} // namespace hostos::print
