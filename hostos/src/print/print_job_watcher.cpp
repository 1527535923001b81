#include "print/print_job_watcher.h"

#include "platform/cups_spooler.h"

#include <algorithm>
#include <vector>

namespace hostos::print {
namespace {

class SystemSteadyClock : public SteadyClockIF
{
public:
    std::chrono::milliseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

// Members are destroyed in reverse order: the watcher's thread ends before its spooler goes.
struct ProcessWatcher
{
    platform::CupsSpooler spooler;
    SystemSteadyClock clock;
    PrintJobWatcher watcher { spooler, clock };

    ProcessWatcher() { watcher.start(); }
};

} // namespace

PrintJobWatcher& PrintJobWatcher::instance()
{
    static ProcessWatcher processWatcher;
    return processWatcher.watcher;
}

PrintJobWatcher::PrintJobWatcher(SpoolerIF& spooler, const SteadyClockIF& clock)
    : PrintJobWatcher(spooler, clock, Timing())
{
}

PrintJobWatcher::PrintJobWatcher(SpoolerIF& spooler, const SteadyClockIF& clock, Timing timing)
    : spooler_(spooler)
    , clock_(clock)
    , timing_(timing)
{
}

PrintJobWatcher::~PrintJobWatcher()
{
    stop();
}

void PrintJobWatcher::addJob(const HandedOverJob& job, const Callback& callback)
{
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        const std::chrono::milliseconds now = clock_.now();
        jobs_.push_back(Job { nextSerial_++, job, callback, now, now });
    }
    wakeUp_.notify_all();
}

void PrintJobWatcher::addJob(int jobId, const QString& printerName, const Callback& callback)
{
    HandedOverJob job;
    job.jobId = jobId;
    job.printerName = printerName;
    job.spoolerJobId = std::max(jobId, 0);
    addJob(job, callback);
}

size_t PrintJobWatcher::pendingJobCount() const
{
    std::lock_guard<std::mutex> lock(jobsMutex_);
    return static_cast<size_t>(
        std::count_if(jobs_.begin(), jobs_.end(), [](const Job& job) { return !job.answered; }));
}

size_t PrintJobWatcher::uncanceledJobCount() const
{
    std::lock_guard<std::mutex> lock(jobsMutex_);
    return static_cast<size_t>(
        std::count_if(jobs_.begin(), jobs_.end(), [](const Job& job) { return job.answered; }));
}

void PrintJobWatcher::start()
{
    std::lock_guard<std::mutex> lock(jobsMutex_);
    running_ = true;
    thread_ = std::thread(&PrintJobWatcher::run, this);
}

void PrintJobWatcher::stop()
{
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        running_ = false;
    }
    wakeUp_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void PrintJobWatcher::run()
{
    std::unique_lock<std::mutex> lock(jobsMutex_);
    while (running_) {
        lock.unlock();
        const bool reported = reportNextJob();
        lock.lock();
        if (reported)
            continue;
        // A job added meanwhile is due at once: its arrival ends the wait.
        const std::uint64_t added = nextSerial_;
        const auto woken = [this, added] { return !running_ || nextSerial_ != added; };
        if (jobs_.empty())
            wakeUp_.wait(lock, woken);
        else
            wakeUp_.wait_for(lock, untilNextQuery(), woken);
    }
}

bool PrintJobWatcher::reportNextJob()
{
    std::vector<Job> snapshot;
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        snapshot.assign(jobs_.begin(), jobs_.end());
    }
    // The spooler and the callbacks run without the lock, so a callback may hand over a new job. The
    // answers come first: a cancel of a job already answered may wait on a spooler that hangs.
    bool reported = false;
    for (const Job& job : snapshot) {
        if (job.answered || job.nextQuery > clock_.now())
            continue;
        boundRequests(snapshot);
        const std::optional<JobState> state = outcome(job);
        if (state) {
            report(job, *state);
            reported = true;
            break;
        }
    }
    for (const Job& job : snapshot) {
        if (reported)
            break;
        if (!job.answered || job.nextQuery > clock_.now())
            continue;
        boundRequests(snapshot);
        cancelAnswered(job);
    }
    spooler_.endRequestsWithin(SpoolerIF::kUnbounded);
    return reported;
}

std::optional<JobState> PrintJobWatcher::outcome(const Job& job)
{
    if (job.handOver.jobId <= 0)
        return job.handOver.undelivered;
    JobState state = spooler_.jobState(job.handOver.printerName, job.handOver.jobId);
    const auto age = [this, &job] { return clock_.now() - job.startTime; };
    if (state == JobState::Waiting && age() > timing_.jobTimeout)
        state = spooler_.tryCancel(job.handOver.printerName, job.handOver.jobId,
            [&] { return age() > timing_.jobTimeout + timing_.cancelTimeout; });
    if (state != JobState::Waiting)
        return state;
    scheduleQuery(job.serial, clock_.now() + pollDelay(age()));
    return std::nullopt;
}

void PrintJobWatcher::report(const Job& job, JobState state)
{
    const bool printed = state == JobState::Printed;
    if (state == JobState::Uncanceled) {
        keepAnswered(job.serial);
    } else if (!takeJob(job.serial)) {
        return;
    }
    if (!printed)
        spooler_.noteNotPrinted(job.handOver);
    if (job.callback)
        job.callback(job.handOver.jobId, job.handOver.printerName, printed);
}

void PrintJobWatcher::cancelAnswered(const Job& job)
{
    const JobState state = spooler_.cancelAndConfirm(job.handOver.printerName, job.handOver.spoolerJobId);
    if (state != JobState::Waiting || clock_.now() - job.startTime > timing_.uncanceledTime)
        takeJob(job.serial);
    else
        scheduleQuery(job.serial, clock_.now() + timing_.uncanceledRetry);
}

void PrintJobWatcher::boundRequests(const std::vector<Job>& jobs)
{
    std::chrono::milliseconds answerBy = std::chrono::milliseconds::max();
    for (const Job& job : jobs) {
        if (!job.answered && job.handOver.jobId > 0)
            answerBy = std::min(answerBy, job.startTime + timing_.jobTimeout + timing_.cancelTimeout);
    }
    spooler_.endRequestsWithin(
        answerBy == std::chrono::milliseconds::max() ? SpoolerIF::kUnbounded : answerBy - clock_.now());
}

std::chrono::milliseconds PrintJobWatcher::pollDelay(std::chrono::milliseconds age) const
{
    return std::clamp(age / 10, timing_.shortestPoll, timing_.longestPoll);
}

void PrintJobWatcher::scheduleQuery(std::uint64_t serial, std::chrono::milliseconds when)
{
    std::lock_guard<std::mutex> lock(jobsMutex_);
    for (Job& job : jobs_) {
        if (job.serial == serial)
            job.nextQuery = when;
    }
}

std::chrono::milliseconds PrintJobWatcher::untilNextQuery() const
{
    const auto earliest = std::min_element(
        jobs_.begin(), jobs_.end(), [](const Job& a, const Job& b) { return a.nextQuery < b.nextQuery; });
    return std::max(std::chrono::milliseconds(0), earliest->nextQuery - clock_.now());
}

void PrintJobWatcher::keepAnswered(std::uint64_t serial)
{
    std::lock_guard<std::mutex> lock(jobsMutex_);
    for (Job& job : jobs_) {
        if (job.serial == serial) {
            job.answered = true;
            job.startTime = clock_.now();
            job.nextQuery = job.startTime + timing_.uncanceledRetry;
        }
    }
}

bool PrintJobWatcher::takeJob(std::uint64_t serial)
{
    std::lock_guard<std::mutex> lock(jobsMutex_);
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        if (it->serial == serial) {
            jobs_.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace hostos::print
