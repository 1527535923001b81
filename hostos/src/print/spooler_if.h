#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace hostos::print {

enum class JobState {
    Printed, // the spooler finished the job
    Failed, // canceled, aborted, or unknown to the spooler
    Held, // kept back by the spooler until it is released: it cannot print
    Waiting, // released and not finished yet: pending, in print or stopped
    Unknown, // the spooler could not be asked this time
    Uncanceled, // given up as not printed, though the spooler never confirmed its cancel
};

// What a hand-over made of a job, as the watcher follows it.
struct HandedOverJob
{
    // What the caller is told: the spooler's job id, -1 when the queue does not exist, 0 when no job was
    // made or its document was not delivered.
    int jobId = 0;
    QString printerName;
    // The job the spooler made, also one whose document was not delivered; 0 when no number is known.
    int spoolerJobId = 0;
    // The queue's device URI, read by the hand-over; empty when it is not known.
    QString deviceUri;
    // Of a job not delivered (jobId 0 or -1): Uncanceled when the spooler made it and never confirmed its
    // cancel, else Failed. Such a job was never released, so it cannot print.
    JobState undelivered = JobState::Failed;
};

// A printer's connections from this host, by key, and the bytes this host still holds on each for it.
using PrinterIntake = QMap<QString, qint64>;

// The moment by which a request to the spooler has to end, on the steady clock; kNoDeadline leaves each
// request its own bound.
using RequestDeadline = std::chrono::steady_clock::time_point;
constexpr RequestDeadline kNoDeadline = RequestDeadline::max();

// What the print-job watcher needs of a spooler. Jobs are handed over held: the spooler starts one only
// once it is released. Called on the watcher thread only; every request ends by its deadline.
class SpoolerIF
{
public:
    virtual ~SpoolerIF() = default;
    virtual JobState jobState(const QString& printerName, int jobId, RequestDeadline endBy) = 0;
    // The states of the queue's jobs that the spooler has not ended (Held or Waiting), by job id, asked in
    // one question however many jobs wait; no value when the spooler could not be asked.
    virtual std::optional<QMap<int, JobState>> unfinishedJobs(
        const QString& printerName, RequestDeadline endBy)
        = 0;
    virtual bool cancelJob(const QString& printerName, int jobId, RequestDeadline endBy) = 0;
    // Asks the spooler to start a held job. A release whose answer did not come may still be carried
    // out later, when a spooler that hung goes on: the job may print from the moment it is asked.
    virtual bool releaseJob(const QString& printerName, int jobId, RequestDeadline endBy) = 0;

    // Cancels the job and asks what became of it: Failed once it is known not to print, Printed when it
    // completed first, Waiting, Held or Unknown when the cancel is not confirmed yet. The state decides, not
    // the cancel's answer: a refused cancel may be of a job that just completed, and an accepted one may be
    // of a job the spooler is still stopping.
    JobState cancelAndConfirm(const QString& printerName, int jobId, RequestDeadline endBy);

    // What this host sees of the job's printer taking bytes, without asking the spooler: for a network
    // printer named by its address, this host's connections to it, each by a key of its own, with the
    // bytes still held on it for the printer; no value where it cannot be seen. Listing them costs a walk
    // of all the host's connections, milliseconds on a busy host: asked for when a decision needs it.
    virtual std::optional<PrinterIntake> printerIntake(const HandedOverJob& /*job*/) { return std::nullopt; }
    // The same, of the connections named (keys of printerIntake) alone, those still open: each one looked
    // up by itself, which costs next to nothing however many connections the host holds.
    virtual std::optional<PrinterIntake> printerIntakeOn(
        const HandedOverJob& /*job*/, const QStringList& /*connections*/)
    {
        return std::nullopt;
    }

    // Told just before a job is answered not printed, without asking the spooler anything: a spooler that
    // can see bytes of the job's own connections to its printer (`connections`, keys of printerIntake)
    // still on their way, out of its reach, so they may print yet, says so in a warning.
    virtual void noteNotPrinted(const HandedOverJob& /*job*/, const QStringList& /*connections*/) { }
};

} // namespace hostos::print
