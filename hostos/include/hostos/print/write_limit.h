#pragma once

#include <atomic>
#include <chrono>

namespace hostos::print {

// How long one print may go on sending bytes, and a way for another thread to end it sooner. A print
// path checks it before every write and never waits past what is left, so that once the limit is over
// the path sends nothing more and comes back. The default limit never ends.
// Any thread may end a limit or read it while its print runs.
class WriteLimit
{
public:
    using Clock = std::chrono::steady_clock;

    WriteLimit() = default;
    explicit WriteLimit(Clock::time_point deadline);
    WriteLimit(const WriteLimit&) = delete;
    WriteLimit& operator=(const WriteLimit&) = delete;

    // From now on the print sends nothing more; a write already under way still completes.
    void end();
    // True once ended or past the deadline.
    bool isOver() const;
    // The time left before the deadline; zero once over, `cap` at most.
    std::chrono::milliseconds remaining(std::chrono::milliseconds cap) const;

private:
    const Clock::time_point deadline_ = Clock::time_point::max();
    std::atomic<bool> ended_ { false };
};

} // namespace hostos::print
