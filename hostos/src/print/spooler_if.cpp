#include "print/spooler_if.h"

#include <QDebug>

namespace hostos::print {

JobState SpoolerIF::cancelAndConfirm(const QString& printerName, int jobId)
{
    cancelJob(printerName, jobId);
    return jobState(printerName, jobId);
}

JobState SpoolerIF::tryCancel(const QString& printerName, int jobId, const std::function<bool()>& timeIsUp)
{
    const JobState state = cancelAndConfirm(printerName, jobId);
    if (state != JobState::Waiting || !timeIsUp())
        return state;
    qWarning().noquote() << QStringLiteral(
        "print job %1 on %2 could not be canceled yet: the agent cancels it "
        "as soon as CUPS answers again, at the latest at its next start, "
        "and the receipt may print until then")
                                .arg(jobId)
                                .arg(printerName);
    return JobState::Uncanceled;
}

} // namespace hostos::print
