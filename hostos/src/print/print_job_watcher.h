#pragma once

#include "print/spooler_if.h"
#include "print/steady_clock_if.h"
#include "print/watched_queue.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace hostos::print {

// Follows the spooler jobs of the receipts and answers each exactly once, through the job's callback on the
// watcher's own thread: printed when the spooler finished it, not printed when it failed or its printer
// stopped. Jobs come held; each queue's jobs are released in their order (WatchedQueue says how, and when
// a printer counts as stopped). docs/printing.md tells the whole road and why it is so.
class PrintJobWatcher
{
public:
    using Callback = WatchedJob::Callback;

    static constexpr std::chrono::milliseconds kShortestPoll { 5 };
    static constexpr std::chrono::milliseconds kLongestPoll { 200 };
    static constexpr std::chrono::milliseconds kJobTimeout { 20000 };
    static constexpr std::chrono::milliseconds kCancelTimeout { 10000 };
    static constexpr std::chrono::milliseconds kLookTime { 100 };
    static constexpr std::chrono::milliseconds kUncanceledRetry { 1000 };
    static constexpr std::chrono::milliseconds kUncanceledTime { std::chrono::minutes(10) };
    static constexpr std::chrono::milliseconds kIntakeFrom { 5000 };
    static constexpr std::chrono::milliseconds kIntakeListing { 1000 };

    struct Timing
    {
        // A queue with a job in print is looked at after a tenth of the time that job has had, within these.
        std::chrono::milliseconds shortestPoll = kShortestPoll;
        std::chrono::milliseconds longestPoll = kLongestPoll;
        // How long the job whose turn it is may go without ending (or, where the host sees it, its printer
        // without taking a byte) before the printer counts as stopped.
        std::chrono::milliseconds jobTimeout = kJobTimeout;
        // How long after that a job that may print waits for its cancel to be confirmed before it is
        // answered.
        std::chrono::milliseconds cancelTimeout = kCancelTimeout;
        // Between two cancels of a job answered not printed whose cancel the spooler never confirmed.
        std::chrono::milliseconds uncanceledRetry = kUncanceledRetry;
        // How long after its answer such a job is still canceled; the agent's next start cancels it later.
        std::chrono::milliseconds uncanceledTime = kUncanceledTime;
        // The time the look at the time-out has to ask the spooler whether the job in print ended: a held
        // job is answered that long after its printer's time-out.
        std::chrono::milliseconds lookTime = kLookTime;
        // How long the job whose turn it is goes before the looks read what its printer takes, where the
        // host sees that, a quarter of the time-out at most: a receipt that prints within it costs none of
        // those reads. A printer that took bytes only before then counts as quiet from the turn's start.
        std::chrono::milliseconds intakeFrom = kIntakeFrom;
        // From then on each look reads it, looking up the connections already seen; every so often it lists
        // the printer's connections whole, which walks all the host's connections, to find new ones.
        std::chrono::milliseconds intakeListing = kIntakeListing;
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
    // Jobs not answered yet.
    size_t pendingJobCount() const;
    // Jobs answered not printed whose cancel the watcher still tries to get through.
    size_t uncanceledJobCount() const;

    // Starts the watcher thread; call once.
    void start();
    // Ends the watcher thread at once, also in the middle of its wait; pending jobs stay unanswered.
    void stop();

    // One pass: the jobs added are taken in, every queue due for a look is asked about (one question for
    // its jobs in line), its jobs take their steps and are released as their queue says, then, when
    // nothing was answered, one answered job due for another cancel is canceled again. True when it
    // answered a job. The watcher thread's step; a test without a started thread may drive passes itself.
    bool runPass();
    // How long until a pass has something to do; max when nothing is due. The watcher thread waits that
    // long; a test driving the passes moves its clock by it.
    std::chrono::milliseconds untilNextDue() const;

private:
    void run();
    void takeAddedJobs();
    void lookAt(const QString& printerName, WatchedQueue& queue);
    // Asks the spooler about the queue's line, and looks at what the printer takes. When the job whose
    // turn it is was seen unfinished, the moment the question was asked.
    std::optional<std::chrono::milliseconds> observeLine(const QString& printerName, WatchedQueue& queue);
    // What the printer takes, read as the turn's time and the last listing say.
    void readIntake(WatchedQueue& queue);
    // The printer made no progress for the time-out: every job in line takes that step, the newest first.
    void stopPrinter(WatchedQueue& queue);
    // Cancels the queue's stopping jobs, the newest first, and answers those confirmed or out of time.
    void cancelStopping(const QString& printerName, WatchedQueue& queue);
    void releaseDue(const QString& printerName, WatchedQueue& queue);
    // Another try to cancel one answered job; it is dropped once settled or past its time.
    void cancelOneAnswered();
    // Tells the answers and clears them.
    void tell();

    // When an answered job is canceled again: a retry after its answer (its cancel was just tried, or
    // cannot print), then a retry after each try.
    std::chrono::milliseconds cancelDue(const WatchedJob& job) const;
    // When the job is due to be answered: a held one the look time after its printer's time-out, one that
    // may print once its cancel had the cancel time-out after that time-out; none once it is answered.
    std::optional<std::chrono::milliseconds> answerDue(
        const WatchedQueue& queue, const WatchedJob& job) const;
    // The deadline of the next request: the earliest moment a job is due to be answered, `cap` after now
    // at most.
    RequestDeadline requestsEnd(std::chrono::milliseconds cap = std::chrono::milliseconds::max()) const;
    // When the queue is looked at next; never when it has nothing in line or stopping.
    std::chrono::milliseconds nextLookOf(const WatchedQueue& queue) const;
    void countJobs();

    SpoolerIF& spooler_;
    const SteadyClockIF& clock_;
    const Timing timing_;

    mutable std::mutex addedMutex_; // guards added_, nextSerial_ and running_; wakeUp_ signals changes
    std::condition_variable wakeUp_;
    std::vector<WatchedJob> added_;
    std::uint64_t nextSerial_ = 0;
    bool running_ = false;
    std::thread thread_;

    // The watcher thread's own (or a test's that drives the passes).
    std::map<QString, WatchedQueue> queues_;
    std::vector<JobReport> untold_;
    size_t told_ = 0;
    std::atomic<size_t> pending_ { 0 };
    std::atomic<size_t> uncanceled_ { 0 };
};

} // namespace hostos::print
