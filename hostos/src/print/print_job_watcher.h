#pragma once

#include "print/spooler_if.h"
#include "print/steady_clock_if.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace hostos::print {

// Reports each spooler job handed to it exactly once, through the job's callback on the watcher's own
// thread: printed when the spooler finished it, not printed when the spooler failed it or it is still
// unfinished after the time-out and canceled then. Jobs with id -1 or 0 never started and are reported
// not printed on the next pass.
//
// Past the time-out a job is reported only once the spooler confirms what became of it: canceled, or
// completed before the cancel reached it (then printed). A cancel the spooler refuses or does not carry
// out (busy, restarting) is tried again at every poll for the cancel time-out; a job still not confirmed
// then is reported not printed with one warning line, and the agent's cancel of its leftover jobs at its
// next start is what stops it. Before a job is reported not printed, the spooler is told
// (noteNotPrinted), so that a warning of bytes still on their way to the printer comes before the answer.
//
// A job is asked about as soon as it is added, then again after a tenth of its age, never sooner than
// the shortest and never later than the longest poll: the end of a receipt that prints in a fraction
// of a second is seen within milliseconds, the end of any job within the longest poll, and a printer
// that never finishes costs a few status queries a second until the time-out.
class PrintJobWatcher
{
public:
    using Callback = std::function<void(int jobId, const QString& printerName, bool printed)>;

    static constexpr std::chrono::milliseconds kShortestPoll { 5 };
    static constexpr std::chrono::milliseconds kLongestPoll { 200 };
    static constexpr std::chrono::milliseconds kJobTimeout { 20000 };
    static constexpr std::chrono::milliseconds kCancelTimeout { 10000 };

    struct Timing
    {
        std::chrono::milliseconds shortestPoll = kShortestPoll;
        std::chrono::milliseconds longestPoll = kLongestPoll;
        std::chrono::milliseconds jobTimeout = kJobTimeout;
        // How long after the job time-out an unconfirmed cancel is tried again.
        std::chrono::milliseconds cancelTimeout = kCancelTimeout;
    };

    // The process-wide watcher over the CUPS spooler, started on first use and stopped at exit.
    static PrintJobWatcher& instance();

    PrintJobWatcher(SpoolerIF& spooler, const SteadyClockIF& clock);
    PrintJobWatcher(SpoolerIF& spooler, const SteadyClockIF& clock, Timing timing);
    // Stops the thread; jobs still pending get no callback.
    ~PrintJobWatcher();
    PrintJobWatcher(const PrintJobWatcher&) = delete;
    PrintJobWatcher& operator=(const PrintJobWatcher&) = delete;

    // Any thread.
    void addJob(int jobId, const QString& printerName, const Callback& callback);
    size_t pendingJobCount() const;

    // Starts the watcher thread; call once.
    void start();
    // Ends the watcher thread at once, also in the middle of its wait; pending jobs stay unreported.
    void stop();

    // One pass over the pending jobs that are due for a query, from the oldest, reporting at most
    // one; true when it reported. The watcher thread's step; a test without a started thread may
    // drive passes itself.
    bool reportNextJob();

private:
    struct Job
    {
        std::uint64_t serial = 0;
        int jobId = 0;
        QString printerName;
        Callback callback;
        std::chrono::milliseconds startTime { 0 };
        std::chrono::milliseconds nextQuery { 0 };
    };

    void run();
    // Whether the job printed, once that is settled; empty while it is still to be asked again.
    std::optional<bool> outcome(const Job& job);
    // How long after a query that found the job unfinished the next one comes.
    std::chrono::milliseconds pollDelay(std::chrono::milliseconds age) const;
    void scheduleQuery(std::uint64_t serial, std::chrono::milliseconds when);
    bool takeJob(std::uint64_t serial);
    // Until the next job is due; call with the lock held and the job list not empty.
    std::chrono::milliseconds untilNextQuery() const;

    SpoolerIF& spooler_;
    const SteadyClockIF& clock_;
    const Timing timing_;

    mutable std::mutex jobsMutex_; // guards jobs_, nextSerial_ and running_; wakeUp_ signals changes
    std::condition_variable wakeUp_;
    std::list<Job> jobs_;
    std::uint64_t nextSerial_ = 0;
    bool running_ = false;
    std::thread thread_;
};

} // namespace hostos::print
