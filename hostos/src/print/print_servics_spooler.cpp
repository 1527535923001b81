/*
 * Hands raw jobs to the CUPS spooler and asks it about, or cancels, its jobs and printers, each
 * call through its own CupsSpooler. A submitted job goes to the process-wide PrintJobWatcher,
 * which calls the callback once when the job's outcome is known.
 */
#include "hostos/print/print_servics.h"

#include "platform/cups_spooler.h"
#include "print/print_job_watcher.h"

namespace hostos::print {

int PrintServics::printBySystemPrinter(const QString& printerName, const QString& documentName,
    const Document& document, const PrintCallback& callback, const WriteLimit& limit)
{
    platform::CupsSpooler spooler;
    // Handed to the watcher even when the submission failed: a job id of 0 or less is answered not
    // printed at once.
    const HandedOverJob job = spooler.submitRawJob(printerName, documentName,
        static_cast<const char*>(document.content()), document.contentLength(), limit);
    PrintJobWatcher::instance().addJob(job, callback);
    return job.jobId;
}

void PrintServics::startJobWatcher()
{
    // Only builds the instance, which starts its thread on first use.
    PrintJobWatcher::instance();
}

bool PrintServics::sysPrintDone(const QString& printerName, int jobId)
{
    // With kNoDeadline the question waits as long as CUPS takes to answer.
    return platform::CupsSpooler().jobState(printerName, jobId, kNoDeadline) == JobState::Printed;
}

bool PrintServics::cancelJob(const QString& printerName, int jobId)
{
    return platform::CupsSpooler().cancelJob(printerName, jobId, kNoDeadline);
}

int PrintServics::cancelOwnJobs(const QString& documentName)
{
    return platform::CupsSpooler().cancelOwnJobs(documentName);
}

bool PrintServics::printerInfo2List(QList<SystemPrinterInfo>& printers)
{
    return platform::CupsSpooler().printers(printers);
}

bool PrintServics::queryPrinterInfo2(const QString& printerName, SystemPrinterInfo& info)
{
    return platform::CupsSpooler().printer(printerName, info);
}

} // namespace hostos::print
