#pragma once

#include "print/spooler_if.h"
#include "print/steady_clock_if.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

// A clock the test moves.
class FakeClock : public hostos::print::SteadyClockIF
{
public:
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(now_.load()); }
    void set(std::chrono::milliseconds time) { now_ = time.count(); }
    void advance(std::chrono::milliseconds by) { now_ += by.count(); }

private:
    std::atomic<long long> now_ { 1000 };
};

// How the spooler takes a cancel: as CUPS does, or as a busy or restarting CUPS does.
enum class CancelTaken {
    Cancels, // the job is canceled
    RefusedOnce, // the first cancel is refused, the next one cancels
    NeverCarriedOut, // accepted, yet the job goes on
    CompletedFirst, // refused: the job completed just before
};

// A spooler on the test's clock that does what CUPS does with held jobs: each queue prints its released
// jobs one at a time, in the order of their ids, each for its printer's print time; a printer that stopped
// never finishes the job in print. It can hang: each request then takes all the time its deadline gives it
// (or a real spooler's own bound where it has none) and the overshoot of libcups's waits, and answers
// nothing, though it may still carry the request out. It can also answer slowly: as CUPS, it handles a
// request the moment it gets it, and its answer tells that moment.
class FakeSpooler : public hostos::print::SpoolerIF
{
public:
    using JobState = hostos::print::JobState;
    using RequestDeadline = hostos::print::RequestDeadline;
    static constexpr std::chrono::milliseconds kOwnRequestBound { 5000 };
    static constexpr std::chrono::milliseconds kStopped = std::chrono::milliseconds::max();

    // A job's time at its printer.
    struct Print
    {
        int jobId;
        std::chrono::milliseconds started;
        std::chrono::milliseconds ended; // max while it goes on
    };

    explicit FakeSpooler(FakeClock& clock)
        : clock_(clock)
    {
    }

    // A held job on the queue, as the hand-over makes one.
    hostos::print::HandedOverJob handOver(int jobId, const QString& printerName)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_[jobId] = Job { printerName, JobState::Held };
        hostos::print::HandedOverJob job;
        job.jobId = jobId;
        job.spoolerJobId = jobId;
        job.printerName = printerName;
        return job;
    }
    // How long the printer takes for a job; kStopped: it takes nothing more.
    void setPrintTime(const QString& printerName, std::chrono::milliseconds time)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settle();
        printTimes_[printerName] = time;
    }
    // Somebody else's doing: Waiting releases a job, Printed and Failed end it.
    void setState(int jobId, JobState state)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settle();
        setStateLocked(jobId, state);
    }
    void setCancelTaken(CancelTaken taken)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelTaken_ = taken;
    }
    // Hanging, it may still carry out what it is asked.
    void setHanging(bool hanging, bool carriesOut = false)
    {
        hanging_ = hanging;
        carriesOut_ = carriesOut;
    }
    // It hangs from the next release on, carrying that release out all the same.
    void hangFromNextRelease() { hangAtRelease_ = true; }
    // How long past its deadline a request that got no answer comes back.
    void setOvershoot(std::chrono::milliseconds overshoot) { overshoot_ = overshoot.count(); }
    // How long each request takes to be answered.
    void setLatency(std::chrono::milliseconds latency) { latency_ = latency.count(); }
    // Called at each cancel, outside the spooler's lock.
    void onCancel(std::function<void()> hook) { onCancel_ = std::move(hook); }
    // Called at each question about jobs, outside the spooler's lock, just before the spooler handles it.
    void onQuestion(std::function<void()> hook) { onQuestion_ = std::move(hook); }
    // What the host sees of a printer taking bytes, asked outside the spooler's lock; none without it.
    using Intake = std::function<std::optional<hostos::print::PrinterIntake>(const QString& printerName)>;
    void setIntake(Intake intake) { intake_ = std::move(intake); }

    std::optional<hostos::print::PrinterIntake> printerIntake(
        const hostos::print::HandedOverJob& job) override
    {
        ++listings_;
        return intake_ ? intake_(job.printerName) : std::nullopt;
    }
    std::optional<hostos::print::PrinterIntake> printerIntakeOn(
        const hostos::print::HandedOverJob& job, const QStringList& connections) override
    {
        std::optional<hostos::print::PrinterIntake> intake
            = intake_ ? intake_(job.printerName) : std::nullopt;
        if (intake) {
            for (const QString& connection : intake->keys()) {
                if (!connections.contains(connection))
                    intake->remove(connection);
            }
        }
        return intake;
    }
    // How often the printer's connections were listed whole, the read whose cost grows with the host's
    // connections.
    int listingCount() const { return listings_; }
    void noteNotPrinted(const hostos::print::HandedOverJob& job, const QStringList& connections) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notedConnections_[job.spoolerJobId] = connections;
    }
    // The connections the watcher named as the job's own when it answered it not printed.
    QStringList notedConnections(int jobId) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return notedConnections_.value(jobId);
    }

    JobState jobState(const QString&, int jobId, RequestDeadline endBy) override
    {
        if (onQuestion_)
            onQuestion_();
        const Handling handling = handle(endBy);
        if (!handling.answered) {
            clock_.advance(handling.takes);
            return JobState::Unknown;
        }
        JobState state = JobState::Failed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            settle();
            queried_.push_back(jobId);
            state = jobs_.contains(jobId) ? jobs_[jobId].state : JobState::Failed;
        }
        clock_.advance(handling.takes);
        return state;
    }
    std::optional<QMap<int, JobState>> unfinishedJobs(
        const QString& printerName, RequestDeadline endBy) override
    {
        if (onQuestion_)
            onQuestion_();
        const Handling handling = handle(endBy);
        if (!handling.answered) {
            clock_.advance(handling.takes);
            return std::nullopt;
        }
        QMap<int, JobState> unfinished;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            settle();
            for (auto job = jobs_.cbegin(); job != jobs_.cend(); ++job) {
                if (job->printer == printerName
                    && (job->state == JobState::Held || job->state == JobState::Waiting)) {
                    unfinished.insert(job.key(), job->state);
                    queried_.push_back(job.key());
                }
            }
        }
        clock_.advance(handling.takes);
        return unfinished;
    }
    bool releaseJob(const QString&, int jobId, RequestDeadline endBy) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_.push_back(jobId);
        }
        if (hangAtRelease_.exchange(false))
            setHanging(true, true);
        const Handling handling = handle(endBy);
        // A spooler that hangs carries a request out, if at all, only once it goes on.
        if (!handling.answered)
            clock_.advance(handling.takes);
        if (!handling.answered && !carriesOut_)
            return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            settle();
            if (jobs_.contains(jobId) && jobs_[jobId].state == JobState::Held)
                setStateLocked(jobId, JobState::Waiting);
        }
        if (handling.answered)
            clock_.advance(handling.takes);
        return handling.answered;
    }
    bool cancelJob(const QString&, int jobId, RequestDeadline endBy) override
    {
        if (onCancel_)
            onCancel_();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            canceled_.push_back(jobId);
        }
        const Handling handling = handle(endBy);
        if (!handling.answered)
            clock_.advance(handling.takes);
        if (!handling.answered && !carriesOut_)
            return false;
        const bool accepted = takeCancel(jobId);
        if (handling.answered)
            clock_.advance(handling.takes);
        return handling.answered && accepted;
    }
    std::vector<int> canceled() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return canceled_;
    }
    std::vector<int> queried() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return queried_;
    }
    std::vector<int> released() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }
    // Every request asked, answered or not.
    int requestCount() const { return requests_; }
    // The jobs the printer started, in their order, as they stand now.
    std::vector<Print> prints(const QString& printerName)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settle();
        std::vector<Print> started;
        for (auto job = jobs_.cbegin(); job != jobs_.cend(); ++job) {
            if (job->printer == printerName && job->started != kNever)
                started.push_back({ job.key(), job->started, job->ended });
        }
        std::sort(started.begin(), started.end(),
            [](const Print& a, const Print& b) { return a.started < b.started; });
        return started;
    }
    JobState stateOf(int jobId)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settle();
        return jobs_.contains(jobId) ? jobs_[jobId].state : JobState::Failed;
    }

private:
    static constexpr std::chrono::milliseconds kNever = std::chrono::milliseconds::max();

    struct Job
    {
        QString printer;
        JobState state = JobState::Held;
        std::chrono::milliseconds releasedAt { 0 };
        std::chrono::milliseconds started = kNever;
        std::chrono::milliseconds ended = kNever;
    };

    // Whether the spooler accepts the cancel, carrying it out as it takes cancels.
    bool takeCancel(int jobId)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settle();
        if (!jobs_.contains(jobId) || jobs_[jobId].state == JobState::Printed
            || jobs_[jobId].state == JobState::Failed)
            return false;
        bool accepted = false;
        switch (cancelTaken_) {
        case CancelTaken::Cancels:
            setStateLocked(jobId, JobState::Failed);
            accepted = true;
            break;
        case CancelTaken::RefusedOnce:
            cancelTaken_ = CancelTaken::Cancels;
            break;
        case CancelTaken::NeverCarriedOut:
            accepted = true;
            break;
        case CancelTaken::CompletedFirst:
            setStateLocked(jobId, JobState::Printed);
            break;
        }
        return accepted;
    }

    struct Handling
    {
        bool answered;
        std::chrono::milliseconds takes; // until its answer comes, or the caller stops waiting for it
    };

    // Whether the request is answered, and how long it takes.
    Handling handle(RequestDeadline endBy)
    {
        std::chrono::milliseconds left = kOwnRequestBound;
        if (endBy != hostos::print::kNoDeadline) {
            left = std::min(left,
                std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(endBy - std::chrono::steady_clock::now())));
        }
        // A real spooler sends nothing once no time is left.
        if (left.count() == 0)
            return { false, std::chrono::milliseconds(0) };
        ++requests_;
        const std::chrono::milliseconds latency(latency_.load());
        if (!hanging_ && latency <= left)
            return { true, latency };
        return { false, left + std::chrono::milliseconds(overshoot_.load()) };
    }

    void setStateLocked(int jobId, JobState state)
    {
        Job& job = jobs_[jobId];
        if (state == JobState::Waiting && job.state == JobState::Held)
            job.releasedAt = clock_.now();
        if (state != JobState::Waiting && job.started != kNever && job.ended == kNever)
            job.ended = clock_.now();
        job.state = state;
        settle();
    }

    // What the printers did up to now: each ends the job in print after its print time, and starts the
    // released job of the lowest id that waits.
    void settle()
    {
        QStringList printers;
        for (const Job& job : jobs_) {
            if (!printers.contains(job.printer))
                printers.append(job.printer);
        }
        for (const QString& printer : printers) {
            while (settleStep(printer)) { }
        }
    }

    // One print ended or started on the printer; false when nothing more happened by now.
    bool settleStep(const QString& printer)
    {
        const std::chrono::milliseconds now = clock_.now();
        const std::chrono::milliseconds time = printTimes_.value(printer, std::chrono::milliseconds(0));
        std::chrono::milliseconds freeAt { 0 };
        Job* next = nullptr;
        for (Job& job : jobs_) {
            if (job.printer != printer)
                continue;
            if (job.started != kNever && job.ended == kNever) {
                if (time == kStopped || job.started + time > now)
                    return false;
                job.ended = job.started + time;
                job.state = JobState::Printed;
                return true;
            }
            if (job.ended != kNever)
                freeAt = std::max(freeAt, job.ended);
            if (!next && job.state == JobState::Waiting && job.started == kNever)
                next = &job;
        }
        if (!next || std::max(freeAt, next->releasedAt) > now)
            return false;
        next->started = std::max(freeAt, next->releasedAt);
        return true;
    }

    FakeClock& clock_;
    mutable std::mutex mutex_;
    QMap<int, Job> jobs_;
    QMap<QString, std::chrono::milliseconds> printTimes_;
    CancelTaken cancelTaken_ = CancelTaken::Cancels;
    std::atomic<bool> hanging_ { false };
    std::atomic<bool> carriesOut_ { false };
    std::atomic<bool> hangAtRelease_ { false };
    std::atomic<long long> overshoot_ { 0 };
    std::atomic<long long> latency_ { 0 };
    std::atomic<int> requests_ { 0 };
    std::atomic<int> listings_ { 0 };
    std::function<void()> onCancel_;
    std::function<void()> onQuestion_;
    Intake intake_;
    QMap<int, QStringList> notedConnections_;
    std::vector<int> canceled_;
    std::vector<int> queried_;
    std::vector<int> released_;
};
