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
};

} // namespace hostos::print
