// The spooler's queue listing: what the printer monitor asks every few seconds, and what must never hold
// it (or the agent's end) for libcups's own waits of half a minute or a minute when CUPS hangs.
#include "platform/cups_spooler.h"

#include "platform/cups_answer.h"

#include <cups/cups.h>

#include <QByteArray>

#include <chrono>
#include <iterator>
#include <memory>

namespace hostos::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using SystemPrinterInfo = print::PrintServics::SystemPrinterInfo;

// How long one listing or one queue's description may take, connection included. CUPS answers a local
// question in milliseconds; a server that takes longer is hanging, and the caller goes on with what it
// knew. libcups may add its one wait of a second for "100 Continue" on top.
constexpr std::chrono::milliseconds kListingBound = 2000ms;
// How often a wait on the server looks at the bound: long enough that libcups does not take it for a wait
// without a time-out (10 ms and less become a minute).
constexpr double kBoundCheckSeconds = 0.1;

const char* const kQueueAttributes[] = { "printer-name", "printer-make-and-model", "device-uri",
    "printer-state", "printer-is-accepting-jobs" };

struct HttpDeleter
{
    void operator()(http_t* http) const { httpClose(http); }
};

int beforeTheEnd(http_t*, void* endsAt)
{
    return Clock::now() < *static_cast<const Clock::time_point*>(endsAt) ? 1 : 0;
}

// One question on a connection of its own, closed after it: a connection whose request timed out would
// reconnect for its next one with a wait of 30 s of libcups's own. Every wait ends by `endsAt`.
class BoundedQuestion
{
public:
    explicit BoundedQuestion(std::chrono::milliseconds bound)
        : endsAt_(Clock::now() + bound)
    {
        http_.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
            static_cast<int>(bound.count()), nullptr));
        // The callback only reads the end, which lives as long as the connection.
        if (http_)
            httpSetTimeout(http_.get(), kBoundCheckSeconds, beforeTheEnd, &endsAt_);
    }

    // The answer, null when none came in time; `status` is its IPP status, "service unavailable" when
    // the server could not be reached.
    IppPtr ask(ipp_t* request, const char* resource, ipp_status_t& status)
    {
        status = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
        if (!http_ || Clock::now() >= endsAt_) {
            ippDelete(request);
            return nullptr;
        }
        return askCups(http_.get(), request, resource, status);
    }

private:
    Clock::time_point endsAt_;
    std::unique_ptr<http_t, HttpDeleter> http_;
};

bool succeeded(ipp_status_t status)
{
    return status <= IPP_STATUS_OK_CONFLICTING;
}

ipp_t* queueRequest(ipp_op_t operation)
{
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
        static_cast<int>(std::size(kQueueAttributes)), nullptr, kQueueAttributes);
    return request;
}

QString textOf(ipp_attribute_t* attribute)
{
    return attribute ? QString::fromUtf8(ippGetString(attribute, 0, nullptr)) : QString();
}

// Every queue of the answer, in the answer's order: each one's attributes form a group of their own.
QList<SystemPrinterInfo> queuesOf(ipp_t* response)
{
    QList<SystemPrinterInfo> queues;
    SystemPrinterInfo queue;
    const auto endQueue = [&queues, &queue] {
        if (!queue.name.isEmpty())
            queues.append(queue);
        queue = SystemPrinterInfo();
    };
    for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute;
         attribute = ippNextAttribute(response)) {
        const char* name = ippGetName(attribute);
        // The separator between two queues has no name.
        if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER || !name) {
            endQueue();
            continue;
        }
        const QByteArray key(name);
        if (key == "printer-name")
            queue.name = textOf(attribute);
        else if (key == "printer-make-and-model")
            queue.makeAndModel = textOf(attribute);
        else if (key == "device-uri")
            queue.deviceUri = textOf(attribute);
        else if (key == "printer-state")
            queue.state = ippGetInteger(attribute, 0);
        else if (key == "printer-is-accepting-jobs")
            queue.acceptingJobs = ippGetBoolean(attribute, 0) != 0;
    }
    endQueue();
    return queues;
}

} // namespace

bool CupsSpooler::printers(QList<SystemPrinterInfo>& printers)
{
    BoundedQuestion question(kListingBound);
    ipp_status_t status = IPP_STATUS_OK;
    const IppPtr response = question.ask(queueRequest(IPP_OP_CUPS_GET_PRINTERS), "/", status);
    // A server without queues answers "not found".
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        printers.clear();
        return true;
    }
    if (!response || !succeeded(status))
        return false;
    printers = queuesOf(response.get());
    return true;
}

bool CupsSpooler::printer(const QString& printerName, SystemPrinterInfo& info)
{
    if (printerName.isEmpty())
        return false;
    char printerUri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, printerUri, sizeof printerUri, "ipp", nullptr, "localhost",
        ippPort(), "/printers/%s", printerName.toUtf8().constData());
    ipp_t* request = queueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri);
    BoundedQuestion question(kListingBound);
    ipp_status_t status = IPP_STATUS_OK;
    const IppPtr response = question.ask(request, "/", status);
    if (!response || !succeeded(status))
        return false;
    const QList<SystemPrinterInfo> queues = queuesOf(response.get());
    if (queues.isEmpty())
        return false;
    info = queues.first();
    return true;
}

} // namespace hostos::platform
