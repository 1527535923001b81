#pragma once

#include <QString>

#include <functional>

namespace hostos::print {

enum class JobState {
    Printed, // the spooler finished the job
    Failed, // canceled, aborted, or unknown to the spooler
    Waiting, // not finished yet, or the spooler could not be asked this time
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
    // confirmed once `timeIsUp()` (asked after the try, which may have waited long) is answered Failed,
    // with the one warning that the agent's next start cancels it.
    JobState tryCancel(const QString& printerName, int jobId, const std::function<bool()>& timeIsUp);

    // Told just before a job is answered not printed: a spooler that can see bytes of the queue's
    // printer still on their way (out of its reach, so they may print yet) says so in a warning.
    virtual void noteNotPrinted(const QString& /*printerName*/, int /*jobId*/) { }
};

} // namespace hostos::print
