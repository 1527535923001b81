#include "print/print_job_watcher.h"

#include "platform/cups_spooler.h"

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

void PrintJobWatcher::addJob(int jobId, const QString& printerName, const Callback& callback)
{
    std::lock_guard<std::mutex> lock(jobsMutex_);
    jobs_.push_back(Job { nextSerial_++, jobId, printerName, callback, clock_.now() });
}

size_t PrintJobWatcher::pendingJobCount() const
{
    std::lock_guard<std::mutex> lock(jobsMutex_);
    return jobs_.size();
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
        if (!reported)
            wakeUp_.wait_for(lock, timing_.pollInterval, [this] { return !running_; });
    }
}

bool PrintJobWatcher::reportNextJob()
{
    std::vector<Job> snapshot;
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        snapshot.assign(jobs_.begin(), jobs_.end());
    }
    // The spooler and the callbacks run without the lock, so a callback may hand over a new job.
    for (const Job& job : snapshot) {
        const JobState state
            = job.jobId > 0 ? spooler_.jobState(job.printerName, job.jobId) : JobState::Failed;
        bool printed = false;
        if (state == JobState::Printed) {
            printed = true;
        } else if (state == JobState::Waiting) {
            if (clock_.now() - job.startTime <= timing_.jobTimeout)
                continue;
            spooler_.cancelJob(job.printerName, job.jobId);
        }
        if (!takeJob(job.serial))
            continue;
        if (job.callback)
            job.callback(job.jobId, job.printerName, printed);
        return true;
    }
    return false;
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
