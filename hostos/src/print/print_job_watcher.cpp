#include "print/print_job_watcher.h"

#include "platform/cups_spooler.h"

#include "hostos/print/print_warnings.h"

#include <QDebug>

#include <algorithm>
#include <optional>
#include <set>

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

// What a job's state in the spooler makes of it; none while it is held, or could not be asked.
std::optional<JobEvent> eventOf(JobState state)
{
    switch (state) {
    case JobState::Printed:
        return JobEvent::Printed;
    case JobState::Failed:
        return JobEvent::Failed;
    case JobState::Waiting:
        return JobEvent::Release;
    case JobState::Held:
    case JobState::Unknown:
    case JobState::Uncanceled:
        break;
    }
    return std::nullopt;
}

bool isStopping(const WatchedJob& job)
{
    return !job.settled && job.phase == JobPhase::Stopping;
}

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
        std::lock_guard<std::mutex> lock(addedMutex_);
        WatchedJob added;
        added.serial = nextSerial_++;
        added.handOver = job;
        added.callback = callback;
        added.handedOverAt = clock_.now();
        added_.push_back(added);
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
    std::lock_guard<std::mutex> lock(addedMutex_);
    return pending_ + added_.size();
}

size_t PrintJobWatcher::uncanceledJobCount() const
{
    return uncanceled_;
}

void PrintJobWatcher::start()
{
    std::lock_guard<std::mutex> lock(addedMutex_);
    running_ = true;
    thread_ = std::thread(&PrintJobWatcher::run, this);
}

void PrintJobWatcher::stop()
{
    {
        std::lock_guard<std::mutex> lock(addedMutex_);
        running_ = false;
    }
    wakeUp_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void PrintJobWatcher::run()
{
    std::unique_lock<std::mutex> lock(addedMutex_);
    while (running_) {
        lock.unlock();
        const bool answered = runPass();
        const std::chrono::milliseconds wait = untilNextDue();
        lock.lock();
        if (answered)
            continue;
        // A job added meanwhile is due at once: its arrival ends the wait.
        const auto woken = [this] { return !running_ || !added_.empty(); };
        if (wait == std::chrono::milliseconds::max())
            wakeUp_.wait(lock, woken);
        else
            wakeUp_.wait_for(lock, wait, woken);
    }
}

bool PrintJobWatcher::runPass()
{
    // The queues are this thread's own; the spooler and the callbacks run with no lock held, so a callback
    // may hand over a new job. The answers come first; then one cancel of a job already answered, which
    // may wait on a spooler that hangs.
    const size_t toldBefore = told_;
    takeAddedJobs();
    tell();
    for (auto& [printerName, queue] : queues_) {
        if (queue.nextLook <= clock_.now())
            lookAt(printerName, queue);
    }
    if (told_ == toldBefore)
        cancelOneAnswered();
    for (auto queue = queues_.begin(); queue != queues_.end();) {
        queue->second.dropSettled();
        queue = queue->second.isEmpty() ? queues_.erase(queue) : std::next(queue);
    }
    countJobs();
    return told_ != toldBefore;
}

void PrintJobWatcher::takeAddedJobs()
{
    std::vector<WatchedJob> added;
    {
        std::lock_guard<std::mutex> lock(addedMutex_);
        added.swap(added_);
    }
    const std::chrono::milliseconds now = clock_.now();
    for (const WatchedJob& job : added) {
        WatchedQueue& queue = queues_[job.handOver.printerName];
        queue.add(job);
        if (job.handOver.jobId > 0) {
            // Asked about at once.
            queue.nextLook = now;
            continue;
        }
        // Never delivered, so it cannot print: answered at once, and canceled again when the spooler
        // made it and never confirmed its cancel.
        const JobEvent event
            = job.handOver.undelivered == JobState::Uncanceled ? JobEvent::Undelivered : JobEvent::Failed;
        queue.apply(queue.jobs().back(), event, now, untold_);
    }
}

void PrintJobWatcher::lookAt(const QString& printerName, WatchedQueue& queue)
{
    const std::optional<std::chrono::milliseconds> seenInPrintAt = observeLine(printerName, queue);
    if (queue.hasLine()) {
        // Stopped when a look made at its time-out or later saw the job in print go on; when no look could
        // see (the spooler hangs, or gave no time), once the held jobs are due to be answered.
        const std::chrono::milliseconds due = queue.quietSince() + timing_.jobTimeout;
        if ((seenInPrintAt && *seenInPrintAt >= due) || clock_.now() >= due + timing_.lookTime)
            stopPrinter(queue);
    }
    tell();
    cancelStopping(printerName, queue);
    releaseDue(printerName, queue);
    queue.nextLook = nextLookOf(queue);
}

std::optional<std::chrono::milliseconds> PrintJobWatcher::observeLine(
    const QString& printerName, WatchedQueue& queue)
{
    if (!queue.hasLine())
        return std::nullopt;
    const std::chrono::milliseconds askedAt = clock_.now();
    const std::optional<QMap<int, JobState>> unfinished = spooler_.unfinishedJobs(printerName, requestsEnd());
    for (WatchedJob& job : queue.jobs()) {
        if (job.settled || !isInLine(job.phase))
            continue;
        const int jobId = job.handOver.spoolerJobId;
        JobState state = JobState::Unknown;
        if (unfinished) {
            // One no longer unfinished ended: asked how.
            state = unfinished->contains(jobId) ? unfinished->value(jobId)
                                                : spooler_.jobState(printerName, jobId, requestsEnd());
        }
        job.shownHeld = state == JobState::Held;
        if (const std::optional<JobEvent> event = eventOf(state))
            queue.apply(job, *event, clock_.now(), untold_);
        tell();
    }
    if (!queue.hasLine())
        return std::nullopt;
    std::optional<std::chrono::milliseconds> seenInPrintAt;
    if (unfinished) {
        // Another program's jobs that CUPS prints before the first in line (it takes them by their ids).
        const int first = queue.firstInLine()->handOver.spoolerJobId;
        std::set<int> ahead;
        for (auto job = unfinished->cbegin(); job != unfinished->cend(); ++job) {
            if (job.value() == JobState::Waiting && job.key() < first && !queue.holds(job.key()))
                ahead.insert(job.key());
        }
        queue.seeOthersAhead(ahead, clock_.now());
        if (!ahead.empty() || unfinished->contains(queue.firstInLine()->handOver.spoolerJobId))
            seenInPrintAt = askedAt;
    }
    if (clock_.now() >= queue.turnStartedAt() + std::min(timing_.intakeFrom, timing_.jobTimeout / 4))
        readIntake(queue);
    return seenInPrintAt;
}

void PrintJobWatcher::readIntake(WatchedQueue& queue)
{
    const HandedOverJob& job = queue.firstInLine()->handOver;
    const bool listed = queue.isListingDue(clock_.now(), timing_.intakeListing);
    const std::optional<PrinterIntake> intake
        = listed ? spooler_.printerIntake(job) : spooler_.printerIntakeOn(job, queue.seenConnections());
    if (intake)
        queue.seeIntake(*intake, clock_.now(), listed);
}

void PrintJobWatcher::stopPrinter(WatchedQueue& queue)
{
    const std::chrono::milliseconds due = queue.quietSince() + timing_.jobTimeout;
    const std::chrono::milliseconds now = clock_.now();
    for (auto job = queue.jobs().rbegin(); job != queue.jobs().rend(); ++job) {
        if (job->settled || !isInLine(job->phase))
            continue;
        queue.apply(*job, JobEvent::PrinterStopped, now, untold_);
        job->stoppedAt = due;
    }
}

void PrintJobWatcher::cancelStopping(const QString& printerName, WatchedQueue& queue)
{
    // A job behind another one cannot start before that one ends: canceled first, none of them starts
    // once the one in front is canceled.
    for (auto job = queue.jobs().rbegin(); job != queue.jobs().rend(); ++job) {
        if (!isStopping(*job))
            continue;
        const JobState state
            = spooler_.cancelAndConfirm(printerName, job->handOver.spoolerJobId, requestsEnd());
        if (const std::optional<JobEvent> event = eventOf(state))
            queue.apply(*job, *event, clock_.now(), untold_);
        if (isStopping(*job) && clock_.now() > job->stoppedAt + timing_.cancelTimeout)
            queue.apply(*job, JobEvent::CancelTimeOut, clock_.now(), untold_);
        tell();
    }
}

void PrintJobWatcher::releaseDue(const QString& printerName, WatchedQueue& queue)
{
    for (WatchedJob* job : queue.dueForRelease()) {
        // Marked before the request: a release that gets no answer may still be carried out.
        queue.apply(*job, JobEvent::Release, clock_.now(), untold_);
        job->shownHeld = false;
        if (!spooler_.releaseJob(printerName, job->handOver.spoolerJobId, requestsEnd()))
            break;
    }
}

void PrintJobWatcher::cancelOneAnswered()
{
    const std::chrono::milliseconds now = clock_.now();
    for (auto& [printerName, queue] : queues_) {
        // The newest first: while a job that may print goes on, none behind it can start.
        for (auto job = queue.jobs().rbegin(); job != queue.jobs().rend(); ++job) {
            if (job->settled || !isAnswered(job->phase) || cancelDue(*job) > now)
                continue;
            const JobState state = spooler_.cancelAndConfirm(
                printerName, job->handOver.spoolerJobId, requestsEnd(timing_.uncanceledRetry));
            if (const std::optional<JobEvent> event = eventOf(state))
                queue.apply(*job, *event, clock_.now(), untold_);
            if (!job->settled && clock_.now() - job->answeredAt > timing_.uncanceledTime)
                queue.apply(*job, JobEvent::GiveUp, clock_.now(), untold_);
            job->nextCancel = clock_.now() + timing_.uncanceledRetry;
            return;
        }
    }
}

void PrintJobWatcher::tell()
{
    // Told before anything more is asked, so that no answer waits for a spooler that hangs. Answers that
    // come together, as those of the receipts held behind a stopped printer, which take that step the
    // newest first, are told in the order of the hand-overs.
    std::vector<JobReport> reports;
    reports.swap(untold_);
    std::stable_sort(reports.begin(), reports.end(),
        [](const JobReport& a, const JobReport& b) { return a.serial < b.serial; });
    told_ += reports.size();
    for (const JobReport& report : reports) {
        const bool printed = report.answer == JobAnswer::Printed;
        if (report.answer == JobAnswer::NotPrintedMayPrint) {
            printWarning(QStringLiteral("print job %1 on %2 could not be canceled yet: the agent cancels it "
                                        "as soon as CUPS answers again, at the latest at its next start, "
                                        "and the receipt may print until then")
                             .arg(report.handOver.jobId)
                             .arg(report.handOver.printerName));
        }
        // So that a warning of bytes still on their way to the printer comes before the answer.
        if (!printed)
            spooler_.noteNotPrinted(report.handOver, report.connections);
        if (report.callback)
            report.callback(report.handOver.jobId, report.handOver.printerName, printed);
    }
}

std::chrono::milliseconds PrintJobWatcher::cancelDue(const WatchedJob& job) const
{
    return std::max(job.nextCancel, job.answeredAt + timing_.uncanceledRetry);
}

std::optional<std::chrono::milliseconds> PrintJobWatcher::answerDue(
    const WatchedQueue& queue, const WatchedJob& job) const
{
    if (job.settled || isAnswered(job.phase))
        return std::nullopt;
    const std::chrono::milliseconds stop
        = job.phase == JobPhase::Stopping ? job.stoppedAt : queue.quietSince() + timing_.jobTimeout;
    return stop + (mayPrint(job.phase) ? timing_.cancelTimeout : timing_.lookTime);
}

RequestDeadline PrintJobWatcher::requestsEnd(std::chrono::milliseconds cap) const
{
    std::chrono::milliseconds due = std::chrono::milliseconds::max();
    for (const auto& entry : queues_) {
        for (const WatchedJob& job : entry.second.jobs()) {
            if (const std::optional<std::chrono::milliseconds> jobDue = answerDue(entry.second, job))
                due = std::min(due, *jobDue);
        }
    }
    std::chrono::milliseconds left = cap;
    if (due != std::chrono::milliseconds::max())
        left = std::min(left, std::max(std::chrono::milliseconds(0), due - clock_.now()));
    if (left == std::chrono::milliseconds::max())
        return kNoDeadline;
    return std::chrono::steady_clock::now() + left;
}

std::chrono::milliseconds PrintJobWatcher::nextLookOf(const WatchedQueue& queue) const
{
    const std::chrono::milliseconds now = clock_.now();
    if (queue.hasLine()) {
        // The end of a receipt that prints in a fraction of a second is seen within milliseconds, that of
        // any receipt within the longest poll; a long print costs a few questions a second. The look that
        // decides whether the printer stopped comes at its time-out.
        const std::chrono::milliseconds due = queue.quietSince() + timing_.jobTimeout;
        if (now >= due)
            return now + timing_.shortestPoll;
        return std::min(due,
            now + std::clamp((now - queue.turnStartedAt()) / 10, timing_.shortestPoll, timing_.longestPoll));
    }
    if (std::any_of(queue.jobs().begin(), queue.jobs().end(), isStopping))
        return now + timing_.longestPoll;
    return std::chrono::milliseconds::max();
}

std::chrono::milliseconds PrintJobWatcher::untilNextDue() const
{
    std::chrono::milliseconds next = std::chrono::milliseconds::max();
    for (const auto& entry : queues_) {
        next = std::min(next, entry.second.nextLook);
        for (const WatchedJob& job : entry.second.jobs()) {
            if (isAnswered(job.phase))
                next = std::min(next, cancelDue(job));
        }
    }
    if (next == std::chrono::milliseconds::max())
        return next;
    return std::max(std::chrono::milliseconds(0), next - clock_.now());
}

void PrintJobWatcher::countJobs()
{
    size_t pending = 0;
    size_t uncanceled = 0;
    for (const auto& entry : queues_) {
        for (const WatchedJob& job : entry.second.jobs()) {
            pending += isAnswered(job.phase) ? 0 : 1;
            uncanceled += isAnswered(job.phase) ? 1 : 0;
        }
    }
    pending_ = pending;
    uncanceled_ = uncanceled;
}

} // namespace hostos::print
