/*
 * Cancels a job, then asks its state; the state is returned, not the cancel's answer.
 */
#include "print/spooler_if.h"

namespace hostos::print {

JobState SpoolerIF::cancelAndConfirm(const QString& printerName, int jobId, RequestDeadline endBy)
{
    cancelJob(printerName, jobId, endBy);
    return jobState(printerName, jobId, endBy);
}

} // namespace hostos::print
