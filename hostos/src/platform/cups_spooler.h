#pragma once

#include "hostos/print/print_servics.h"
#include "print/spooler_if.h"

#include <QList>
#include <QString>

namespace hostos::platform {

// The print spooler over libcups, talking to the server that CUPS_SERVER (or the client
// configuration) names. Stateless: libcups keeps one connection per calling thread, so any thread may
// use any instance.
class CupsSpooler : public print::SpoolerIF
{
public:
    // Creates a job on the queue and sends the bytes as one raw document. Returns the job id, -1 when
    // the queue does not exist, 0 when the job could not be created or its data not delivered (a job
    // created before the failure is canceled).
    int submitRawJob(const QString& printerName, const QString& documentName, const char* data, int length);

    print::JobState jobState(const QString& printerName, int jobId) override;
    bool cancelJob(const QString& printerName, int jobId) override;

    // The IPP job-state of the job (3 pending ... 9 completed); 0 when CUPS does not know the job,
    // -1 when it cannot be asked.
    int queryJobState(int jobId);

    bool printers(QList<print::PrintServics::SystemPrinterInfo>& printers);
    bool printer(const QString& printerName, print::PrintServics::SystemPrinterInfo& info);
};

} // namespace hostos::platform
