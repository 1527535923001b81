#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace hostos::print {

// How long one print may go on sending bytes, and a way for another thread to end it sooner. A print
// path checks it before every write and never waits past what is left, so that once the limit is over
// the path sends nothing more and comes back. The default limit never ends.
// A path that sees its device take bytes says so (tookBytes): a limit with an idle span is then over
// only once that span passed in which the device took nothing, so a slow printer that keeps reading
// gets its whole document. A path that cannot see that leaves the limit counting from its start.
// Any thread may end a limit, read it or tell it of bytes taken while its print runs.
class WriteLimit
{
public:
    using Clock = std::chrono::steady_clock;

    WriteLimit() = default;
    explicit WriteLimit(Clock::time_point deadline);
    // Over `idleSpan` from now, or from the last tookBytes.
    explicit WriteLimit(Clock::duration idleSpan);
    WriteLimit(const WriteLimit&) = delete;
    WriteLimit& operator=(const WriteLimit&) = delete;

    // From now on the print sends nothing more; a write already under way still completes.
    void end();
    // True once ended or past the deadline.
    bool isOver() const;
    // The time left before the deadline; zero once over, `cap` at most.
    std::chrono::milliseconds remaining(std::chrono::milliseconds cap) const;

    // The device took bytes of the print: a limit with an idle span moves its deadline to that span from
    // now. A limit that is over stays over. Const, as a path sees its limit only so, and reports to it.
    void tookBytes() const;
    // How often the device took bytes so far; a watcher that finds it changed since its last look
    // knows the printer is still taking the print.
    std::uint64_t progress() const;

private:
    const Clock::duration idleSpan_ = Clock::duration::zero();
    mutable std::atomic<Clock::time_point> deadline_ { Clock::time_point::max() };
    std::atomic<bool> ended_ { false };
    mutable std::atomic<std::uint64_t> progress_ { 0 };
};

} // namespace hostos::print
