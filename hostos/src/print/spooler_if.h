#pragma once

#include <QString>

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
    JobState cancelAndConfirm(const QString& printerName, int jobId)
    {
        cancelJob(printerName, jobId);
        return jobState(printerName, jobId);
    }
};

} // namespace hostos::print
