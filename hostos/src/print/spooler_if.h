#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace hostos::print {

enum class JobState {
    Printed, // the spooler finished the job
    Failed, // canceled, aborted, or unknown to the spooler
    Waiting, // not finished yet, or the spooler could not be asked this time
    Uncanceled, // given up as not printed, though the spooler never confirmed its cancel: it may print yet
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
    // cancel, else Failed.
    JobState undelivered = JobState::Failed;
};

// What the print-job watcher needs of a spooler. Called on the watcher thread only.
class SpoolerIF
{
public:
    virtual ~SpoolerIF() = default;
    virtual JobState jobState(const QString& printerName, int jobId) = 0;
    virtual bool cancelJob(const QString& printerName, int jobId) = 0;

    // Cancels the job and asks what became of it: Failed once it is known not to print, Printed when it
    // completed first, Waiting when the cancel is not confirmed yet. The state decides, not the cancel's
    // answer: a refused cancel may be of a job that just completed, and an accepted one may be of a job
    // the spooler is still stopping.
    JobState cancelAndConfirm(const QString& printerName, int jobId);

    // One try of a cancel that must be confirmed, of those a caller makes until the spooler settles the
    // job or the time for them is up: what cancelAndConfirm found, except that a job still not
    // confirmed once `timeIsUp()` (asked after the try, which may have waited long) is Uncanceled, with
    // the one warning that it may print until the agent gets its cancel through.
    JobState tryCancel(const QString& printerName, int jobId, const std::function<bool()>& timeIsUp);

    // Every request from now on ends within `timeLeft` of this call, until it is called again;
    // kUnbounded gives each request only its own bound again. A spooler whose requests do not wait
    // ignores it.
    static constexpr std::chrono::milliseconds kUnbounded = std::chrono::milliseconds::max();
    virtual void endRequestsWithin(std::chrono::milliseconds /*timeLeft*/) { }

    // Told just before a job is answered not printed, without asking the spooler anything: a spooler
    // that can see bytes for the queue's printer still on their way (out of its reach, so they may print
    // yet) says so in a warning.
    virtual void noteNotPrinted(const HandedOverJob& /*job*/) { }
};

} // namespace hostos::print
