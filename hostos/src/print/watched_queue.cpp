#include "print/watched_queue.h"

#include <algorithm>

namespace hostos::print {

void WatchedQueue::add(const WatchedJob& job)
{
    jobs_.push_back(job);
}

namespace {

bool inLine(const WatchedJob& job)
{
    return !job.settled && isInLine(job.phase);
}

} // namespace

bool WatchedQueue::hasLine() const
{
    return std::any_of(jobs_.begin(), jobs_.end(), inLine);
}

const WatchedJob* WatchedQueue::firstInLine() const
{
    const auto first = std::find_if(jobs_.begin(), jobs_.end(), inLine);
    return first == jobs_.end() ? nullptr : &*first;
}

std::chrono::milliseconds WatchedQueue::lineStartedAt() const
{
    return std::max(firstInLine()->handedOverAt, lastEndAt_);
}

bool WatchedQueue::isBlocked() const
{
    return std::any_of(jobs_.begin(), jobs_.end(),
        [](const WatchedJob& job) { return !job.settled && mayPrint(job.phase) && !isInLine(job.phase); });
}

std::vector<WatchedJob*> WatchedQueue::dueForRelease()
{
    std::vector<WatchedJob*> due;
    if (isBlocked())
        return due;
    // The first in line is released, or released now, whenever the second is.
    int place = 0;
    for (auto job = jobs_.begin(); job != jobs_.end() && place < 2; ++job) {
        if (!inLine(*job))
            continue;
        if (job->shownHeld)
            due.push_back(&*job);
        ++place;
    }
    return due;
}

void WatchedQueue::apply(
    WatchedJob& job, JobEvent event, std::chrono::milliseconds now, std::vector<JobReport>& reports)
{
    const JobStep step = nextStep(job.phase, event);
    // The next job's time starts when the first in line leaves the line, or a job that held the queue back
    // can no longer print.
    const bool heldTheLine = firstInLine() == &job || (!isInLine(job.phase) && mayPrint(job.phase));
    if (step.answer != JobAnswer::None) {
        reports.push_back({ job.handOver, job.callback, step.answer });
        job.answeredAt = now;
    }
    job.settled = step.settled;
    if (!step.settled)
        job.phase = step.next;
    if (heldTheLine && (step.settled || !(isInLine(job.phase) || mayPrint(job.phase))))
        lastEndAt_ = now;
}

void WatchedQueue::dropSettled()
{
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [](const WatchedJob& job) { return job.settled; }),
        jobs_.end());
}

} // namespace hostos::print
