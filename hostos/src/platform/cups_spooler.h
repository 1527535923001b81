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

    // Creates a held job on the queue (CUPS starts it only once it is released, see releaseJob) and sends
    // the bytes as one raw document; the result's jobId is the job id, -1 when the queue does not exist,
    // 0 when the job could not be created or its data not delivered (a job created before the failure is
    // canceled, and never released), and it names the job CUPS made and the queue's device URI all the
    // same. Waits on the server give up once `limit` is over (libcups looks at it about a second into a
    // wait at the earliest). A job whose delivery is not confirmed by then is asked about first: one whose
    // document CUPS holds whole is delivered after all, the answer having come late; any other is canceled
    // (cancelUndelivered, within 5 s more) before this returns.
    print::HandedOverJob submitRawJob(const QString& printerName, const QString& documentName,
        const char* data, int length, const print::WriteLimit& limit = print::WriteLimit());

    // Cancels a job whose delivery was not confirmed, again and again until CUPS shows what became of it
    // or `timeout` is over, every request inside it: Printed when it completed first, Failed when it is
    // canceled or aborted, Uncanceled when still unconfirmed at the end.
    print::JobState cancelUndelivered(
        const QString& printerName, int jobId, std::chrono::milliseconds timeout);

    print::JobState jobState(const QString& printerName, int jobId, print::RequestDeadline endBy) override;
    std::optional<QMap<int, print::JobState>> unfinishedJobs(
        const QString& printerName, print::RequestDeadline endBy) override;
    bool cancelJob(const QString& printerName, int jobId, print::RequestDeadline endBy) override;
    bool releaseJob(const QString& printerName, int jobId, print::RequestDeadline endBy) override;
    // For a queue to a network printer (socket://ADDRESS[:PORT], the address a literal): this host's
    // connections to the printer, each by its own end, with the bytes still held on it. Reads the device
    // URI the hand-over kept and the host's own tables: CUPS is not asked.
    std::optional<print::PrinterIntake> printerIntake(const print::HandedOverJob& job) override;
    std::optional<print::PrinterIntake> printerIntakeOn(
        const print::HandedOverJob& job, const QStringList& connections) override;
    // Warns when this host still holds bytes to send to the printer on the job's own connections, which
    // CUPS can no longer stop; those connections alone are looked up. CUPS is not asked.
    void noteNotPrinted(const print::HandedOverJob& job, const QStringList& connections) override;

    // The IPP job-state of the job (3 pending, 4 held ... 9 completed); 0 when CUPS does not know the
    // job, -1 when it cannot be asked by `endBy`.
    int queryJobState(int jobId, print::RequestDeadline endBy = print::kNoDeadline);
    // Whether CUPS holds the job's document whole and has not ended the job: a document counts only once
    // all of it arrived.
    bool holdsDocumentOf(int jobId, print::RequestDeadline endBy = print::kNoDeadline);

    // Cancels every unfinished job of the CUPS user (cupsUser()) whose name is `documentName`, on
    // every queue of the server, the jobs of a run of the program that ended without answering them;
    // the count canceled, -1 when the server cannot be asked. For each canceled job to a network printer
    // to which this host still holds bytes, warns that they print if the printer reads again.
    int cancelOwnJobs(const QString& documentName);

    // The server's queues, and one queue by name: each asked on a connection of its own, closed after it,
    // and given up within about 2 s (3 s with libcups's wait for "100 Continue") when the server does not
    // answer, whatever the object's connection is doing. False when the server could not be asked in
    // time, or has no such queue.
    bool printers(QList<print::PrintServics::SystemPrinterInfo>& printers);
    bool printer(const QString& printerName, print::PrintServics::SystemPrinterInfo& info);

private:
    struct HttpCloser
    {
        void operator()(http_t* http) const;
    };
    using Connection = std::unique_ptr<http_t, HttpCloser>;

    using Clock = std::chrono::steady_clock;

    struct JobRecord
    {
        int state = -1; // as queryJobState gives it
        int documents = 0;
    };
    JobRecord queryJob(int jobId, print::RequestDeadline endBy);

    // The object's connection, its next request timed to end by `endBy` and within the request time-out;
    // null when the server cannot be reached now or that time is over. Take it once per request: a second
    // call may give null where the first did not, and libcups takes null for a connection of its own
    // without our bounds.
    http_t* connection(print::RequestDeadline endBy);
    // After a request that got no answer: the next one connects afresh. libcups would reconnect the
    // connection itself, waiting up to 30 s for the server.
    void dropConnection();

    Connection connection_;
};

} // namespace hostos::platform
