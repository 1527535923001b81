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
#include <vector>

namespace hostos::print {

// Reports each spooler job handed to it exactly once, through the job's callback on the watcher's own
// thread: printed when the spooler finished it, not printed when the spooler failed it or it is still
// unfinished after the time-out. Jobs with id -1 or 0 never started or were not delivered and are
// reported not printed on the next pass.
//
// Jobs come held (the spooler starts none by itself): the watcher releases a job once it is the oldest
// unanswered one of its queue and no other job of the queue may still print, and only within the release
// time after it was handed over, while it can still print before its time-out. A job still held at its
// time-out cannot print: it is answered not printed at once. A released job still unfinished then is
// canceled, and reported once the spooler confirms what became of it: canceled, or completed before the
// cancel reached it (then printed). A cancel the spooler refuses or does not carry out (busy,
// restarting, stopped) is tried again at every poll for the cancel time-out; a released job still not
// confirmed then is reported not printed with one warning line, as it may print yet.
//
// A job answered not printed whose cancel is not confirmed (also one whose hand-over could not get it
// confirmed) is canceled again once a second for the uncanceled time, so that a spooler that answers
// again drops it. Before a job is reported not printed, the spooler is told (noteNotPrinted, which asks
// the spooler nothing), so that a warning of bytes still on their way to the printer comes before the
// answer.
//
// No request to the spooler outlasts the moment the earliest unanswered job is due to be answered, so a
// spooler that hangs holds no answer past its time-out and cancel time-out; a pass makes at most one
// cancel of an answered job, each of its requests within the uncanceled retry, before it looks at the
// unanswered jobs again: however many cancels wait, a new job is looked at within one such try.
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
    static constexpr std::chrono::milliseconds kUncanceledRetry { 1000 };
    static constexpr std::chrono::milliseconds kUncanceledTime { std::chrono::minutes(10) };
    static constexpr std::chrono::milliseconds kReleaseTime { 15000 };

    struct Timing
    {
        std::chrono::milliseconds shortestPoll = kShortestPoll;
        std::chrono::milliseconds longestPoll = kLongestPoll;
        std::chrono::milliseconds jobTimeout = kJobTimeout;
        // How long after the job time-out an unconfirmed cancel is tried again.
        std::chrono::milliseconds cancelTimeout = kCancelTimeout;
        // Between two cancels of a job answered not printed whose cancel the spooler never confirmed.
        std::chrono::milliseconds uncanceledRetry = kUncanceledRetry;
        // How long after its answer such a job is still canceled; the agent's next start cancels it later.
        std::chrono::milliseconds uncanceledTime = kUncanceledTime;
        // How long after it was handed over a held job may still be released: one released later would
        // have too little time to print before its time-out.
        std::chrono::milliseconds releaseTime = kReleaseTime;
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
    void addJob(const HandedOverJob& job, const Callback& callback);
    // A job the spooler made and took whole, or that never started (id -1 or 0).
    void addJob(int jobId, const QString& printerName, const Callback& callback);
    // Jobs not reported yet.
    size_t pendingJobCount() const;
    // Jobs reported not printed whose cancel the watcher still tries to get through.
    size_t uncanceledJobCount() const;

    // Starts the watcher thread; call once.
    void start();
    // Ends the watcher thread at once, also in the middle of its wait; pending jobs stay unreported.
    void stop();

    // One pass over the pending jobs that are due for a look, from the oldest, reporting at most one,
    // then, when none was reported, one due cancel of a job reported uncanceled; true when it reported.
    // The watcher thread's step; a test without a started thread may drive passes itself.
    bool reportNextJob();

private:
    enum class Stage {
        Held, // unanswered; the spooler keeps it back until the watcher releases it
        Released, // unanswered; released, or its release asked, which a hung spooler may carry out later
        Canceling, // answered not printed; canceled again until the spooler confirms
    };

    struct Job
    {
        std::uint64_t serial = 0;
        HandedOverJob handOver;
        Callback callback;
        Stage stage = Stage::Held;
        // A release was asked: until its cancel is confirmed the job may print, and holds back its queue.
        bool mayPrint = false;
        std::chrono::milliseconds handedOverAt { 0 };
        std::chrono::milliseconds answeredAt { 0 }; // Canceling only
        std::chrono::milliseconds nextLook { 0 };
    };

    void run();
    // Printed, Failed or Uncanceled once the job is settled; empty while it is still to be looked at again.
    std::optional<JobState> outcome(const Job& looked);
    // Releases the job when it may print now; whether it asked.
    bool releaseIfDue(Job& job);
    // Marks the job as one that may print, here and in the list.
    void markReleased(Job& job);
    // Past its time-out: Uncanceled at once for a job that never was released, else one more cancel.
    JobState giveUp(const Job& job);
    void report(const Job& job, JobState state);
    // Another try to cancel a job answered not printed; it is dropped once settled or past its time.
    void cancelAnswered(const Job& job);
    // When the job is due to be answered, on the watcher's clock.
    std::chrono::milliseconds answerDue(const Job& job) const;
    // The deadline of the next request: the earliest answer due among the jobs now (those added during
    // the pass too), `cap` after now at most.
    RequestDeadline requestsEnd(std::chrono::milliseconds cap = std::chrono::milliseconds::max()) const;
    // How long after a query that found the job unfinished the next one comes.
    std::chrono::milliseconds pollDelay(std::chrono::milliseconds age) const;
    // The oldest unanswered job due for a look, or the oldest answered one due for a cancel, of those from
    // the serial on.
    std::optional<Job> nextDue(bool answered, std::uint64_t fromSerial) const;
    // Applies `change` to the job of that serial, when it is still there.
    template <class Change> void update(std::uint64_t serial, Change change);
    bool takeJob(std::uint64_t serial);
    // Until the next job is due; call with the lock held and the job list not empty.
    std::chrono::milliseconds untilNextLook() const;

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
