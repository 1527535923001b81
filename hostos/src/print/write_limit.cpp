#include "hostos/print/write_limit.h"

#include <algorithm>

namespace hostos::print {

WriteLimit::WriteLimit(Clock::time_point deadline)
    : deadline_(deadline)
{
}

void WriteLimit::end()
{
    ended_ = true;
}

bool WriteLimit::isOver() const
{
    return ended_ || Clock::now() >= deadline_;
}

std::chrono::milliseconds WriteLimit::remaining(std::chrono::milliseconds cap) const
{
    if (ended_)
        return std::chrono::milliseconds(0);
    const Clock::time_point now = Clock::now();
    if (now >= deadline_)
        return std::chrono::milliseconds(0);
    if (deadline_ - now >= cap)
        return cap;
    // Rounded up, so that a wait for what is left does not end just before the deadline.
    return std::max(
        std::chrono::milliseconds(1), std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now));
}

} // namespace hostos::print
