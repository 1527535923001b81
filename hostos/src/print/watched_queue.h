#pragma once

#include "print/watched_job.h"

#include <QStringList>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace hostos::print {

// An answer for a caller, told once the watcher holds no lock.
struct JobReport
{
    std::uint64_t serial; // the job's place in the hand-overs
    HandedOverJob handOver;
    WatchedJob::Callback callback;
    JobAnswer answer;
    QStringList connections; // the job's own connections to its printer
};

// One spooler queue's jobs in the order they were handed over, and the order in which they are released.
// Used on the watcher's thread only.
//
// The jobs in line print one after the other. The first is released; while the spooler answers, so is the
// one behind it, so that the spooler starts it itself the moment the first ends, without waiting for the
// watcher to see that end; the rest stay held. Nothing is released while a job answered or stopped may
// still print: a queue that stopped stays stopped until its cancels are confirmed.
//
// Every job on the queue has its turn, whoever sent it: another program's jobs ahead of the first in line
// print first, each in turn. The time-out measures a printer that makes no progress, not the length of the
// line: it runs for the job whose turn it is only, from the moment that job could start (the first in
// line's hand-over, or the end of the job before it on the queue) or, where this host sees the printer
// take bytes, from the last time it took some. When it runs out the printer counts as stopped, and every
// job in line takes that step at once, the newest first, so that the jobs behind are canceled before the
// one in print; another program's job is left alone.
class WatchedQueue
{
public:
    void add(const WatchedJob& job);
    bool isEmpty() const { return jobs_.empty(); }
    std::deque<WatchedJob>& jobs() { return jobs_; }
    const std::deque<WatchedJob>& jobs() const { return jobs_; }

    // Whether a job is in line.
    bool hasLine() const;
    // The first job in line; null without a line.
    const WatchedJob* firstInLine() const;
    WatchedJob* firstInLine() { return const_cast<WatchedJob*>(std::as_const(*this).firstInLine()); }
    // Whether the spooler job is one of this queue's jobs, answered or not.
    bool holds(int spoolerJobId) const;
    // When the job whose turn it is could start; call only with a line.
    std::chrono::milliseconds turnStartedAt() const;
    // Since when the printer made no progress that the watcher saw: the turn's start, or the last time the
    // printer took bytes; call only with a line.
    std::chrono::milliseconds quietSince() const;
    // Whether a job out of line may still print: then nothing is released.
    bool isBlocked() const;
    // The jobs in line to release now, first to last, of those the spooler showed held at this look: the
    // first in line, and the one behind it once the first is released.
    std::vector<WatchedJob*> dueForRelease();

    // The job takes the step; its answer, if any, is added to `reports`. A job that leaves the line or
    // stops being able to print lets the next one start: its time-out runs from `now`. An event that cannot
    // come in the job's phase changes nothing and is logged.
    void apply(
        WatchedJob& job, JobEvent event, std::chrono::milliseconds now, std::vector<JobReport>& reports);
    // Other programs' unfinished jobs that print before the first in line, as the spooler listed them now:
    // when the one whose turn it was ended, the next turn starts.
    void seeOthersAhead(const std::set<int>& ahead, std::chrono::milliseconds now);
    // What the host sees of the printer taking bytes now, listed whole or of the connections already seen:
    // fewer bytes held on a connection than at the last look that saw them is progress, made by that look
    // at the latest; a connection new since then is the job's in print (when it is this queue's).
    void seeIntake(const PrinterIntake& intake, std::chrono::milliseconds now, bool listed);
    // Whether the printer's connections are to be listed whole at a look now, rather than those already
    // seen looked up: at the first look of a turn that reads them, and `every` after the last listing.
    bool isListingDue(std::chrono::milliseconds now, std::chrono::milliseconds every) const;
    // The connections seen at the last look that read them.
    QStringList seenConnections() const;
    // Takes out the jobs that settled.
    void dropSettled();

    std::chrono::milliseconds nextLook { 0 };

private:
    // The job whose turn it was ended or left: the next one's starts now.
    void startNextTurn(std::chrono::milliseconds now);

    std::deque<WatchedJob> jobs_;
    std::chrono::milliseconds lastEndAt_ { 0 };
    std::set<int> othersAhead_;
    std::optional<PrinterIntake> intake_;
    std::chrono::milliseconds intakeSeenAt_ { 0 };
    std::chrono::milliseconds takenAt_ { 0 };
    std::optional<std::chrono::milliseconds> listedAt_;
};

} // namespace hostos::print
