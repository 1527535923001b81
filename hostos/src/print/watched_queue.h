#pragma once

#include "print/watched_job.h"

#include <chrono>
#include <deque>
#include <vector>

namespace hostos::print {

// An answer for a caller, told once the watcher holds no lock.
struct JobReport
{
    HandedOverJob handOver;
    WatchedJob::Callback callback;
    JobAnswer answer;
};

// One spooler queue's jobs in the order they were handed over, and the order in which they are released.
// Used on the watcher's thread only.
//
// The jobs in line print one after the other. The first is released; while the spooler answers, so is the
// one behind it, so that the spooler starts it itself the moment the first ends, without waiting for the
// watcher to see that end; the rest stay held. Nothing is released while a job answered or stopped may
// still print: a queue that stopped stays stopped until its cancels are confirmed.
//
// The time-out measures a printer that makes no progress, not the length of the line: it runs for the
// first job in line only, from the moment it could start (its hand-over, or the end of the job before it
// on the queue). When it runs out the printer counts as stopped, and every job in line takes that step at
// once, the newest first, so that the jobs behind are canceled before the one in print.
class WatchedQueue
{
public:
    void add(const WatchedJob& job);
    bool isEmpty() const { return jobs_.empty(); }
    std::deque<WatchedJob>& jobs() { return jobs_; }
    const std::deque<WatchedJob>& jobs() const { return jobs_; }

    // Whether a job is in line.
    bool hasLine() const;
    // When the first job in line could start; call only with a line.
    std::chrono::milliseconds lineStartedAt() const;
    // Whether a job out of line may still print: then nothing is released.
    bool isBlocked() const;
    // The jobs in line to release now, first to last, of those the spooler showed held at this look: the
    // first in line, and the one behind it once the first is released.
    std::vector<WatchedJob*> dueForRelease();

    // The job takes the step; its answer, if any, is added to `reports`. A job that leaves the line or
    // stops being able to print lets the next one start: its time-out runs from `now`.
    void apply(
        WatchedJob& job, JobEvent event, std::chrono::milliseconds now, std::vector<JobReport>& reports);
    // Takes out the jobs that settled.
    void dropSettled();

    std::chrono::milliseconds nextLook { 0 };

private:
    const WatchedJob* firstInLine() const;

    std::deque<WatchedJob> jobs_;
    std::chrono::milliseconds lastEndAt_ { 0 };
};

} // namespace hostos::print
