#include "platform/cups_spooler.h"

#include "platform/cups_answer.h"
#include "platform/tcp_send_queue.h"

#include "hostos/print/print_warnings.h"

#include <cups/cups.h>

#include <QDebug>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>

namespace hostos::platform {
namespace {

using namespace std::chrono_literals;

// A server that does not answer a connection within this long counts as unreachable for now.
constexpr std::chrono::milliseconds kConnectTimeout = 5000ms;
// How often a wait on the server looks at the job's write limit.
constexpr double kLimitCheckSeconds = 0.1;
// A query or cancel that the server does not answer within this long fails; the next connects afresh.
constexpr std::chrono::milliseconds kRequestTimeout = 5000ms;
// A job that could not be delivered is canceled, the write limit being over, until CUPS confirms it
// within this long.
constexpr std::chrono::milliseconds kUndeliveredCancelTimeout = 5000ms;
// The port of a socket:// device URI that names none: the raw printing port.
constexpr int kRawPrintPort = 9100;
// Between two cancels of a job CUPS did not confirm: time for a busy or restarting server.
constexpr std::chrono::milliseconds kCancelRetryDelay = 200ms;
// The shortest wait a request is given: libcups turns a wait it rounds down to 0 ms into one of a minute.
constexpr std::chrono::milliseconds kShortestRequestWait = 10ms;

struct JobsDeleter
{
    int count = 0;
    void operator()(cups_job_t* jobs) const { cupsFreeJobs(count, jobs); }
};
using JobsPtr = std::unique_ptr<cups_job_t, JobsDeleter>;

http_t* connectToServer(std::chrono::milliseconds timeout)
{
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
        static_cast<int>(timeout.count()), nullptr);
}

int keepWaitingWithin(http_t*, void* limit)
{
    return static_cast<const print::WriteLimit*>(limit)->isOver() ? 0 : 1;
}

bool succeeded(ipp_status_t status)
{
    return status <= IPP_STATUS_OK_CONFLICTING;
}

QByteArray printerUriOf(const QByteArray& queue)
{
    char printerUri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, printerUri, sizeof printerUri, "ipp", nullptr, "localhost",
        ippPort(), "/printers/%s", queue.constData());
    return QByteArray(printerUri);
}

// The queue's device URI, for a later look at what this host still sends to its printer without asking
// CUPS then; empty when it cannot be had.
QString deviceUriOf(http_t* http, const QByteArray& queue)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(
        request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUriOf(queue).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "device-uri");
    ipp_status_t status = IPP_STATUS_OK;
    const IppPtr response = askCups(http, request, "/", status);
    ipp_attribute_t* uri = response ? ippFindAttribute(response.get(), "device-uri", IPP_TAG_URI) : nullptr;
    return uri ? QString::fromUtf8(ippGetString(uri, 0, nullptr)) : QString();
}

// A Create-Job request of our own rather than cupsCreateJob, which first looks the queue up over
// connections of its own that no time-out of ours reaches. The job id; 0 when the server made none,
// -1 when it has no such queue.
int createJob(http_t* http, const QByteArray& queue, const QByteArray& title)
{
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(
        request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUriOf(queue).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.constData());
    // Held until the job watcher releases it: a job whose answer was given up on stays held when a server
    // that hung goes on, and is canceled then, unprinted.
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
    ipp_status_t status = IPP_STATUS_OK;
    const IppPtr response = askCups(http, request, "/", status);
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        return -1;
    if (!response || !succeeded(status))
        return 0;
    ipp_attribute_t* jobId = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
    return jobId ? ippGetInteger(jobId, 0) : 0;
}

// The time left until `endBy`, `cap` at most; zero once it is over.
std::chrono::milliseconds timeLeft(print::RequestDeadline endBy, std::chrono::milliseconds cap)
{
    const auto now = std::chrono::steady_clock::now();
    if (now >= endBy)
        return std::chrono::milliseconds(0);
    if (endBy - now >= cap)
        return cap;
    return std::chrono::ceil<std::chrono::milliseconds>(endBy - now);
}

// The network printer of a socket:// device URI, by its address and port; false for any other URI.
bool networkPrinterOf(const QString& deviceUri, QString& host, quint16& port)
{
    const QUrl device(deviceUri);
    if (device.scheme() != QLatin1String("socket"))
        return false;
    host = device.host();
    port = static_cast<quint16>(device.port(kRawPrintPort));
    return true;
}

// Warns that this host's network stack still holds `unsent` bytes of the job for its network printer
// (a socket:// device URI): a backend that CUPS stopped may have handed its last bytes over, and the stack
// sends them whenever the printer reads again, out of CUPS's reach and ours. `fate` says what the job's
// receipt was told.
void warnOfHeldBytes(const print::HandedOverJob& job, const QString& fate, qint64 unsent)
{
    QString host;
    quint16 port = 0;
    if (unsent <= 0 || !networkPrinterOf(job.deviceUri, host, port))
        return;
    const QString printJob = job.spoolerJobId > 0
        ? QStringLiteral("print job %1 on %2").arg(job.spoolerJobId).arg(job.printerName)
        : QStringLiteral("a print job on %1 (CUPS did not give its number)").arg(job.printerName);
    print::printWarning(QStringLiteral("%1 %2, but this computer still holds %3 bytes for the printer "
                                       "at %4 port %5: they print if the printer reads again")
                            .arg(printJob, fate)
                            .arg(unsent)
                            .arg(host)
                            .arg(port));
}

// The bytes this host holds for the network printer of the device URI, on every connection to it.
qint64 heldBytesFor(const QString& deviceUri)
{
    QString host;
    quint16 port = 0;
    return networkPrinterOf(deviceUri, host, port) ? unsentBytesTo(host, port) : 0;
}

// What a caller hears of a job whose document did not reach CUPS: Failed, or Uncanceled where the
// cancel found no confirmation.
print::HandedOverJob undelivered(
    print::HandedOverJob job, int spoolerJobId, print::JobState state = print::JobState::Failed)
{
    job.jobId = spoolerJobId < 0 ? -1 : 0;
    job.spoolerJobId = std::max(spoolerJobId, 0);
    job.undelivered = state == print::JobState::Uncanceled ? state : print::JobState::Failed;
    return job;
}

print::JobState jobStateOf(int ippState)
{
    switch (ippState) {
    case IPP_JSTATE_HELD:
        return print::JobState::Held;
    case IPP_JSTATE_COMPLETED:
        return print::JobState::Printed;
    case 0:
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
        return print::JobState::Failed;
    case -1:
        return print::JobState::Unknown;
    default:
        return print::JobState::Waiting;
    }
}

} // namespace

CupsSpooler::CupsSpooler() = default;
CupsSpooler::~CupsSpooler() = default;

void CupsSpooler::HttpCloser::operator()(http_t* http) const
{
    httpClose(http);
}

print::HandedOverJob CupsSpooler::submitRawJob(const QString& printerName, const QString& documentName,
    const char* data, int length, const print::WriteLimit& limit)
{
    print::HandedOverJob job;
    job.printerName = printerName;
    if (printerName.isEmpty())
        return undelivered(job, -1);
    const std::chrono::milliseconds connectTime = limit.remaining(kConnectTimeout);
    if (connectTime.count() == 0)
        return undelivered(job, 0);
    const Connection http(connectToServer(connectTime));
    if (!http)
        return undelivered(job, 0);
    // The callback only reads the limit.
    httpSetTimeout(http.get(), kLimitCheckSeconds, keepWaitingWithin, const_cast<print::WriteLimit*>(&limit));
    const QByteArray name = printerName.toUtf8();
    const QByteArray title = documentName.toUtf8();
    job.deviceUri = deviceUriOf(http.get(), name);
    // A question that got no answer leaves the connection to be reconnected by libcups, with a wait of its
    // own: nothing more goes on it.
    if (limit.isOver())
        return undelivered(job, 0);
    const int jobId = createJob(http.get(), name, title);
    if (jobId <= 0)
        return undelivered(job, jobId);

    bool delivered
        = cupsStartDocument(http.get(), name.constData(), jobId, title.constData(), CUPS_FORMAT_RAW, 1)
        == HTTP_STATUS_CONTINUE;
    if (delivered && length > 0)
        delivered
            = cupsWriteRequestData(http.get(), data, static_cast<size_t>(length)) == HTTP_STATUS_CONTINUE;
    // Read also after a failed write, to take the server's answer off the connection.
    ipp_status_t finished = IPP_STATUS_OK;
    const bool answered = readCupsAnswer(http.get(), finished) != nullptr;
    delivered = delivered && answered && succeeded(finished);
    job.jobId = jobId;
    job.spoolerJobId = jobId;
    if (delivered)
        return job;
    // The job's own connection may stand in the middle of a request: the questions and the cancel go on
    // the object's. An answer that came too late for the limit may still have been a success: a job whose
    // document CUPS holds whole is the watcher's to follow, and so is a whole document that printed
    // before the cancel reached it. The question and the cancel share one bound.
    const Clock::time_point deadline = Clock::now() + kUndeliveredCancelTimeout;
    if (holdsDocumentOf(jobId, deadline))
        return job;
    const print::JobState state = cancelUndelivered(
        printerName, jobId, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
    return state == print::JobState::Printed ? job : undelivered(job, jobId, state);
}

print::JobState CupsSpooler::cancelUndelivered(
    const QString& printerName, int jobId, std::chrono::milliseconds timeout)
{
    // Every request of the tries ends by the deadline, the last one cut short where the server hangs.
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const print::JobState state = cancelAndConfirm(printerName, jobId, deadline);
        if (state == print::JobState::Printed || state == print::JobState::Failed)
            return state;
        if (Clock::now() >= deadline)
            return print::JobState::Uncanceled;
        std::this_thread::sleep_for(std::min<Clock::duration>(kCancelRetryDelay, deadline - Clock::now()));
    }
}

print::JobState CupsSpooler::jobState(const QString&, int jobId, print::RequestDeadline endBy)
{
    return jobStateOf(queryJobState(jobId, endBy));
}

std::optional<QMap<int, print::JobState>> CupsSpooler::unfinishedJobs(
    const QString& printerName, print::RequestDeadline endBy)
{
    http_t* const http = connection(endBy);
    if (!http)
        return std::nullopt;
    // Only attributes that CUPS keeps in memory: it reads no job's file from disk for the answer.
    static const char* const kAttributes[] = { "job-id", "job-state" };
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
        printerUriOf(printerName.toUtf8()).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
        static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    // cupsDoRequest takes the request and frees it.
    const IppPtr response(cupsDoRequest(http, request, "/"));
    const ipp_status_t status = cupsLastError();
    if (!response || !succeeded(status)) {
        if (!response)
            dropConnection();
        return std::nullopt;
    }
    // One group of attributes a job, in no order of their own, the groups apart by a separator.
    QMap<int, print::JobState> jobs;
    int jobId = 0;
    int state = 0;
    const auto endOfJob = [&] {
        if (jobId > 0 && state > 0)
            jobs.insert(jobId, jobStateOf(state));
        jobId = 0;
        state = 0;
    };
    for (ipp_attribute_t* attribute = ippFirstAttribute(response.get()); attribute;
         attribute = ippNextAttribute(response.get())) {
        const char* const name = ippGetName(attribute);
        if (!name || ippGetGroupTag(attribute) != IPP_TAG_JOB)
            endOfJob();
        else if (std::strcmp(name, "job-id") == 0 && ippGetValueTag(attribute) == IPP_TAG_INTEGER)
            jobId = ippGetInteger(attribute, 0);
        else if (std::strcmp(name, "job-state") == 0 && ippGetValueTag(attribute) == IPP_TAG_ENUM)
            state = ippGetInteger(attribute, 0);
    }
    endOfJob();
    return jobs;
}

bool CupsSpooler::cancelJob(const QString& printerName, int jobId, print::RequestDeadline endBy)
{
    if (jobId <= 0)
        return false;
    http_t* const http = connection(endBy);
    if (!http)
        return false;
    const bool canceled = succeeded(cupsCancelJob2(http, printerName.toUtf8().constData(), jobId, 0));
    if (!canceled && cupsLastError() >= IPP_STATUS_ERROR_INTERNAL)
        dropConnection();
    return canceled;
}

bool CupsSpooler::releaseJob(const QString&, int jobId, print::RequestDeadline endBy)
{
    if (jobId <= 0)
        return false;
    http_t* const http = connection(endBy);
    if (!http)
        return false;
    const QByteArray jobUri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ipp_t* request = ippNewRequest(IPP_OP_RELEASE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // cupsDoRequest takes the request and frees it.
    const IppPtr response(cupsDoRequest(http, request, "/jobs/"));
    if (!response)
        dropConnection();
    return response && succeeded(cupsLastError());
}

std::optional<print::PrinterIntake> CupsSpooler::printerIntake(const print::HandedOverJob& job)
{
    QString host;
    quint16 port = 0;
    if (!networkPrinterOf(job.deviceUri, host, port))
        return std::nullopt;
    return sendQueuesTo(host, port);
}

std::optional<print::PrinterIntake> CupsSpooler::printerIntakeOn(
    const print::HandedOverJob& job, const QStringList& connections)
{
    QString host;
    quint16 port = 0;
    if (!networkPrinterOf(job.deviceUri, host, port))
        return std::nullopt;
    return sendQueuesOn(host, port, connections);
}

void CupsSpooler::noteNotPrinted(const print::HandedOverJob& job, const QStringList& connections)
{
    if (connections.isEmpty())
        return;
    const std::optional<print::PrinterIntake> intake = printerIntakeOn(job, connections);
    if (!intake)
        return;
    qint64 held = 0;
    for (const QString& connection : connections)
        held += intake->value(connection, 0);
    warnOfHeldBytes(job, QStringLiteral("is answered not printed"), held);
}

int CupsSpooler::queryJobState(int jobId, print::RequestDeadline endBy)
{
    return queryJob(jobId, endBy).state;
}

bool CupsSpooler::holdsDocumentOf(int jobId, print::RequestDeadline endBy)
{
    const JobRecord job = queryJob(jobId, endBy);
    return job.documents > 0 && job.state >= IPP_JSTATE_PENDING && job.state < IPP_JSTATE_CANCELED;
}

CupsSpooler::JobRecord CupsSpooler::queryJob(int jobId, print::RequestDeadline endBy)
{
    if (jobId <= 0)
        return JobRecord { 0 };
    http_t* const http = connection(endBy);
    if (!http)
        return JobRecord {};
    const QByteArray jobUri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    static const char* const kAttributes[] = { "job-state", "number-of-documents" };
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
        static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
    // cupsDoRequest takes the request and frees it.
    const IppPtr response(cupsDoRequest(http, request, "/jobs/"));
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        return JobRecord { 0 };
    if (!response || !succeeded(status)) {
        if (!response)
            dropConnection();
        return JobRecord {};
    }
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    ipp_attribute_t* documents = ippFindAttribute(response.get(), "number-of-documents", IPP_TAG_INTEGER);
    return JobRecord { state ? ippGetInteger(state, 0) : -1, documents ? ippGetInteger(documents, 0) : 0 };
}

int CupsSpooler::cancelOwnJobs(const QString& documentName)
{
    http_t* const http = connection(print::kNoDeadline);
    if (!http)
        return -1;
    cups_job_t* rawJobs = nullptr;
    const int count = cupsGetJobs2(http, &rawJobs, nullptr, 1, CUPS_WHICHJOBS_ACTIVE);
    if (count < 0) {
        dropConnection();
        return -1;
    }
    const JobsPtr jobs(rawJobs, JobsDeleter { count });
    const char* const user = cupsUser();
    int canceled = 0;
    for (int i = 0; i < count; ++i) {
        const cups_job_t& job = rawJobs[i];
        // "My jobs" is the server's filter; the owner is checked here too, since the cancel would not be.
        if (job.user == nullptr || std::strcmp(job.user, user) != 0 || job.title == nullptr
            || QString::fromUtf8(job.title) != documentName)
            continue;
        if (!succeeded(cupsCancelJob2(http, job.dest, job.id, 0)))
            continue;
        ++canceled;
        print::HandedOverJob leftover;
        leftover.jobId = job.id;
        leftover.spoolerJobId = job.id;
        leftover.printerName = QString::fromUtf8(job.dest);
        leftover.deviceUri = deviceUriOf(http, QByteArray(job.dest));
        warnOfHeldBytes(leftover, QStringLiteral("is canceled, left over by a run of the program that ended"),
            heldBytesFor(leftover.deviceUri));
    }
    return canceled;
}

http_t* CupsSpooler::connection(print::RequestDeadline endBy)
{
    const std::chrono::milliseconds connectTime = timeLeft(endBy, kConnectTimeout);
    if (connectTime.count() == 0)
        return nullptr;
    if (!connection_)
        connection_.reset(connectToServer(connectTime));
    // The connect took part of the time: what is left is asked once, and none left means no request.
    const std::chrono::milliseconds requestTime = timeLeft(endBy, kRequestTimeout);
    if (!connection_ || requestTime.count() == 0)
        return nullptr;
    const std::chrono::duration<double> wait = std::max(requestTime, kShortestRequestWait);
    httpSetTimeout(connection_.get(), wait.count(), nullptr, nullptr);
    return connection_.get();
}

void CupsSpooler::dropConnection()
{
    connection_.reset();
}

} // namespace hostos::platform
