#include "print/watched_queue.h"

#include <QDebug>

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

bool WatchedQueue::holds(int spoolerJobId) const
{
    return std::any_of(jobs_.begin(), jobs_.end(),
        [spoolerJobId](const WatchedJob& job) { return job.handOver.spoolerJobId == spoolerJobId; });
}

std::chrono::milliseconds WatchedQueue::turnStartedAt() const
{
    return std::max(firstInLine()->handedOverAt, lastEndAt_);
}

std::chrono::milliseconds WatchedQueue::quietSince() const
{
    return std::max(turnStartedAt(), takenAt_);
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
    if (step.impossible) {
        qWarning().noquote() << QStringLiteral("print job %1 on %2: the event \"%3\" cannot come while it is "
                                               "%4; it changes nothing")
                                    .arg(job.handOver.spoolerJobId)
                                    .arg(job.handOver.printerName, QString::fromLatin1(nameOf(event)),
                                        QString::fromLatin1(nameOf(job.phase)));
        return;
    }
    // The next job's time starts when the first in line leaves the line, or a job that held the queue back
    // can no longer print.
    const bool heldTheLine = firstInLine() == &job || (!isInLine(job.phase) && mayPrint(job.phase));
    if (step.answer != JobAnswer::None) {
        reports.push_back({ job.serial, job.handOver, job.callback, step.answer, job.connections });
        job.answeredAt = now;
    }
    job.settled = step.settled;
    if (!step.settled)
        job.phase = step.next;
    if (heldTheLine && (step.settled || !(isInLine(job.phase) || mayPrint(job.phase))))
        startNextTurn(now);
}

void WatchedQueue::seeOthersAhead(const std::set<int>& ahead, std::chrono::milliseconds now)
{
    // The lowest id prints first.
    if (!othersAhead_.empty() && ahead.count(*othersAhead_.begin()) == 0)
        startNextTurn(now);
    othersAhead_ = ahead;
}

void WatchedQueue::seeIntake(const PrinterIntake& intake, std::chrono::milliseconds now, bool listed)
{
    // A connection that came while this queue's job has the turn is that job's.
    WatchedJob* inPrint = othersAhead_.empty() ? firstInLine() : nullptr;
    if (inPrint && !mayPrint(inPrint->phase))
        inPrint = nullptr;
    for (auto connection = intake.begin(); connection != intake.end(); ++connection) {
        const bool known = intake_ && intake_->contains(connection.key());
        // Fewer bytes held on a connection: the printer took some, at the last look at the latest. More
        // held is only the sender writing, as it does at the start whether the printer reads or not.
        if (known && connection.value() < intake_->value(connection.key()))
            takenAt_ = std::max(takenAt_, intakeSeenAt_);
        if (!known && inPrint && !inPrint->connections.contains(connection.key()))
            inPrint->connections.append(connection.key());
    }
    intake_ = intake;
    intakeSeenAt_ = now;
    if (listed)
        listedAt_ = now;
}

bool WatchedQueue::isListingDue(std::chrono::milliseconds now, std::chrono::milliseconds every) const
{
    return !listedAt_ || *listedAt_ < turnStartedAt() || now - *listedAt_ >= every;
}

QStringList WatchedQueue::seenConnections() const
{
    return intake_ ? intake_->keys() : QStringList();
}

void WatchedQueue::startNextTurn(std::chrono::milliseconds now)
{
    lastEndAt_ = now;
}

void WatchedQueue::dropSettled()
{
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [](const WatchedJob& job) { return job.settled; }),
        jobs_.end());
}

} // namespace hostos::print
