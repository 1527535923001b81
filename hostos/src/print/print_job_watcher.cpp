#include "print/print_job_watcher.h"

#include "platform/cups_spooler.h"

#include <QDebug>

#include <algorithm>

namespace hostos::print {
namespace {

// Not finished, not known ended: a job to look at again.
bool isUnsettled(JobState state)
{
    return state == JobState::Held || state == JobState::Waiting || state == JobState::Unknown;
}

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
        Job added;
        added.serial = nextSerial_++;
        added.handOver = job;
        added.callback = callback;
        added.handedOverAt = clock_.now();
        added.nextLook = added.handedOverAt;
        jobs_.push_back(added);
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
    return static_cast<size_t>(std::count_if(
        jobs_.begin(), jobs_.end(), [](const Job& job) { return job.stage != Stage::Canceling; }));
}

size_t PrintJobWatcher::uncanceledJobCount() const
{
    std::lock_guard<std::mutex> lock(jobsMutex_);
    return static_cast<size_t>(std::count_if(
        jobs_.begin(), jobs_.end(), [](const Job& job) { return job.stage == Stage::Canceling; }));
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
            wakeUp_.wait_for(lock, untilNextLook(), woken);
    }
}

bool PrintJobWatcher::reportNextJob()
{
    // The spooler and the callbacks run without the lock, so a callback may hand over a new job. The
    // answers come first, each unanswered job looked at once a pass, also one added during the pass; then
    // one cancel of a job already answered, which may wait on a spooler that hangs.
    std::optional<Job> job;
    std::uint64_t nextSerial = 0;
    while ((job = nextDue(false, nextSerial))) {
        nextSerial = job->serial + 1;
        const std::optional<JobState> state = outcome(*job);
        if (state) {
            report(*job, *state);
            return true;
        }
    }
    if ((job = nextDue(true, 0)))
        cancelAnswered(*job);
    return false;
}

std::optional<JobState> PrintJobWatcher::outcome(const Job& looked)
{
    if (looked.handOver.jobId <= 0)
        return looked.handOver.undelivered;
    Job job = looked;
    JobState state = spooler_.jobState(job.handOver.printerName, job.handOver.jobId, requestsEnd());
    if (state == JobState::Held && releaseIfDue(job))
        state = JobState::Waiting;
    else if (state == JobState::Waiting && !job.mayPrint)
        markReleased(job); // released by someone else, or its hold ended
    const std::chrono::milliseconds age = clock_.now() - job.handedOverAt;
    if (isUnsettled(state) && age > timing_.jobTimeout)
        state = giveUp(job);
    if (!isUnsettled(state))
        return state;
    update(job.serial, [this, age](Job& kept) { kept.nextLook = clock_.now() + pollDelay(age); });
    return std::nullopt;
}

bool PrintJobWatcher::releaseIfDue(Job& job)
{
    if (clock_.now() - job.handedOverAt >= std::min(timing_.releaseTime, timing_.jobTimeout))
        return false;
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        for (const Job& other : jobs_) {
            if (other.serial == job.serial || other.handOver.printerName != job.handOver.printerName)
                continue;
            // Only the oldest of a queue is released, and none while another may still print: a job that
            // waits in the spooler behind another one cannot be held back any more when the spooler hangs.
            const bool olderUnanswered
                = other.serial < job.serial && other.stage != Stage::Canceling && other.handOver.jobId > 0;
            if (other.mayPrint || olderUnanswered)
                return false;
        }
    }
    // Marked before the request: a release that gets no answer may still be carried out.
    markReleased(job);
    spooler_.releaseJob(job.handOver.printerName, job.handOver.jobId, requestsEnd());
    return true;
}

void PrintJobWatcher::markReleased(Job& job)
{
    job.stage = Stage::Released;
    job.mayPrint = true;
    update(job.serial, [](Job& kept) {
        kept.stage = Stage::Released;
        kept.mayPrint = true;
    });
}

JobState PrintJobWatcher::giveUp(const Job& job)
{
    if (!job.mayPrint)
        return JobState::Uncanceled;
    const JobState state
        = spooler_.cancelAndConfirm(job.handOver.printerName, job.handOver.jobId, requestsEnd());
    if (!isUnsettled(state) || clock_.now() - job.handedOverAt <= timing_.jobTimeout + timing_.cancelTimeout)
        return state;
    qWarning().noquote() << QStringLiteral(
        "print job %1 on %2 could not be canceled yet: the agent cancels it "
        "as soon as CUPS answers again, at the latest at its next start, "
        "and the receipt may print until then")
                                .arg(job.handOver.jobId)
                                .arg(job.handOver.printerName);
    return JobState::Uncanceled;
}

void PrintJobWatcher::report(const Job& job, JobState state)
{
    const bool printed = state == JobState::Printed;
    if (state == JobState::Uncanceled) {
        update(job.serial, [this](Job& kept) {
            kept.stage = Stage::Canceling;
            kept.answeredAt = clock_.now();
            kept.nextLook = kept.answeredAt + timing_.uncanceledRetry;
        });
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
    const JobState state = spooler_.cancelAndConfirm(
        job.handOver.printerName, job.handOver.spoolerJobId, requestsEnd(timing_.uncanceledRetry));
    if (!isUnsettled(state) || clock_.now() - job.answeredAt > timing_.uncanceledTime)
        takeJob(job.serial);
    else
        update(job.serial, [this](Job& kept) { kept.nextLook = clock_.now() + timing_.uncanceledRetry; });
}

std::chrono::milliseconds PrintJobWatcher::answerDue(const Job& job) const
{
    return job.handedOverAt + timing_.jobTimeout
        + (job.mayPrint ? timing_.cancelTimeout : std::chrono::milliseconds(0));
}

RequestDeadline PrintJobWatcher::requestsEnd(std::chrono::milliseconds cap) const
{
    std::chrono::milliseconds due = std::chrono::milliseconds::max();
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        for (const Job& job : jobs_) {
            if (job.stage != Stage::Canceling && job.handOver.jobId > 0)
                due = std::min(due, answerDue(job));
        }
    }
    std::chrono::milliseconds left = cap;
    if (due != std::chrono::milliseconds::max())
        left = std::min(left, std::max(std::chrono::milliseconds(0), due - clock_.now()));
    if (left == std::chrono::milliseconds::max())
        return kNoDeadline;
    return std::chrono::steady_clock::now() + left;
}

std::chrono::milliseconds PrintJobWatcher::pollDelay(std::chrono::milliseconds age) const
{
    return std::clamp(age / 10, timing_.shortestPoll, timing_.longestPoll);
}

std::optional<PrintJobWatcher::Job> PrintJobWatcher::nextDue(bool answered, std::uint64_t fromSerial) const
{
    std::lock_guard<std::mutex> lock(jobsMutex_);
    const std::chrono::milliseconds now = clock_.now();
    for (const Job& job : jobs_) {
        if (job.serial >= fromSerial && (job.stage == Stage::Canceling) == answered && job.nextLook <= now)
            return job;
    }
    return std::nullopt;
}

template <class Change> void PrintJobWatcher::update(std::uint64_t serial, Change change)
{
    std::lock_guard<std::mutex> lock(jobsMutex_);
    for (Job& job : jobs_) {
        if (job.serial == serial)
            change(job);
    }
}

std::chrono::milliseconds PrintJobWatcher::untilNextLook() const
{
    const auto earliest = std::min_element(
        jobs_.begin(), jobs_.end(), [](const Job& a, const Job& b) { return a.nextLook < b.nextLook; });
    return std::max(std::chrono::milliseconds(0), earliest->nextLook - clock_.now());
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
