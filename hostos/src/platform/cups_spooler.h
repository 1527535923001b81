#pragma once

#include "hostos/print/print_servics.h"
#include "hostos/print/write_limit.h"
#include "print/spooler_if.h"

#include <QList>
#include <QString>

#include <chrono>
#include <memory>

typedef struct _http_s http_t;

namespace hostos::platform {

// The print spooler over libcups, talking to the server that CUPS_SERVER (or the client
// configuration) names. A job is sent over a connection of its own; the queries and cancels of one
// spooler object share the object's connection, opened on first use, so use an object on one thread
// at a time.
class CupsSpooler : public print::SpoolerIF
{
public:
    CupsSpooler();
    ~CupsSpooler() override;
    CupsSpooler(const CupsSpooler&) = delete;
    CupsSpooler& operator=(const CupsSpooler&) = delete;

    // Creates a job on the queue and sends the bytes as one raw document. Returns the job id, -1 when
    // the queue does not exist, 0 when the job could not be created or its data not delivered (a job
    // created before the failure is canceled). Waits on the server give up once `limit` is over (libcups
    // looks at it about a second into a wait at the earliest); a job that is not delivered whole by then
    // is canceled (cancelUndelivered, for up to 5 s more) before this returns.
    int submitRawJob(const QString& printerName, const QString& documentName, const char* data, int length,
        const print::WriteLimit& limit = print::WriteLimit());

    // Cancels a job whose data did not all arrive, again and again until CUPS confirms that it will not
    // print (canceled, or completed first) or `timeout` is over; true once confirmed. A job still
    // unconfirmed then is logged and left to the agent's cancel of its leftover jobs at its next start.
    bool cancelUndelivered(const QString& printerName, int jobId, std::chrono::milliseconds timeout);

    print::JobState jobState(const QString& printerName, int jobId) override;
    bool cancelJob(const QString& printerName, int jobId) override;

    // The IPP job-state of the job (3 pending ... 9 completed); 0 when CUPS does not know the job,
    // -1 when it cannot be asked.
    int queryJobState(int jobId);

    // Cancels every unfinished job of the CUPS user (cupsUser()) whose name is `documentName`, on
    // every queue of the server; the count canceled, -1 when the server cannot be asked.
    int cancelOwnJobs(const QString& documentName);

    bool printers(QList<print::PrintServics::SystemPrinterInfo>& printers);
    bool printer(const QString& printerName, print::PrintServics::SystemPrinterInfo& info);

private:
    struct HttpCloser
    {
        void operator()(http_t* http) const;
    };
    using Connection = std::unique_ptr<http_t, HttpCloser>;

    // The object's connection; null when the server cannot be reached now.
    http_t* connection();
    // After a failed request: the next one connects afresh.
    void dropConnection();

    Connection connection_;
};

} // namespace hostos::platform
