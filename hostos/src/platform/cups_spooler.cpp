#include "platform/cups_spooler.h"

#include <cups/cups.h>

#include <memory>

namespace hostos::platform {
namespace {

using SystemPrinterInfo = print::PrintServics::SystemPrinterInfo;

struct IppDeleter
{
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

struct DestsDeleter
{
    int count = 0;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};
using DestsPtr = std::unique_ptr<cups_dest_t, DestsDeleter>;

bool succeeded(ipp_status_t status)
{
    return status <= IPP_STATUS_OK_CONFLICTING;
}

QString destOption(const cups_dest_t& dest, const char* name)
{
    return QString::fromUtf8(cupsGetOption(name, dest.num_options, dest.options));
}

SystemPrinterInfo infoFromDest(const cups_dest_t& dest)
{
    SystemPrinterInfo info;
    info.name = QString::fromUtf8(dest.name);
    info.makeAndModel = destOption(dest, "printer-make-and-model");
    info.deviceUri = destOption(dest, "device-uri");
    info.state = destOption(dest, "printer-state").toInt();
    info.acceptingJobs = destOption(dest, "printer-is-accepting-jobs") == QLatin1String("true");
    return info;
}

// Asked only after a failure: the server's answer to a job for a missing queue does not say why.
bool queueExists(const QByteArray& name)
{
    const DestsPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr), DestsDeleter { 1 });
    return dest || cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND;
}

} // namespace

int CupsSpooler::submitRawJob(
    const QString& printerName, const QString& documentName, const char* data, int length)
{
    if (printerName.isEmpty())
        return -1;
    const QByteArray name = printerName.toUtf8();
    const QByteArray title = documentName.toUtf8();
    const int jobId = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), 0, nullptr);
    if (jobId == 0)
        return queueExists(name) ? 0 : -1;

    bool delivered
        = cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), jobId, title.constData(), CUPS_FORMAT_RAW, 1)
        == HTTP_STATUS_CONTINUE;
    if (delivered && length > 0)
        delivered = cupsWriteRequestData(CUPS_HTTP_DEFAULT, data, static_cast<size_t>(length))
            == HTTP_STATUS_CONTINUE;
    // Finished also after a failed write, to read the server's answer off the connection.
    delivered = succeeded(cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData())) && delivered;
    if (!delivered) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), jobId, 0);
        return 0;
    }
    return jobId;
}

print::JobState CupsSpooler::jobState(const QString&, int jobId)
{
    switch (queryJobState(jobId)) {
    case IPP_JSTATE_COMPLETED:
        return print::JobState::Printed;
    case 0:
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
        return print::JobState::Failed;
    default:
        return print::JobState::Waiting;
    }
}

bool CupsSpooler::cancelJob(const QString& printerName, int jobId)
{
    if (jobId <= 0)
        return false;
    return succeeded(cupsCancelJob2(CUPS_HTTP_DEFAULT, printerName.toUtf8().constData(), jobId, 0));
}

int CupsSpooler::queryJobState(int jobId)
{
    if (jobId <= 0)
        return 0;
    const QByteArray jobUri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    // cupsDoRequest takes the request and frees it.
    const IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/"));
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        return 0;
    if (!response || !succeeded(status))
        return -1;
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    return state ? ippGetInteger(state, 0) : -1;
}

bool CupsSpooler::printers(QList<SystemPrinterInfo>& printers)
{
    cups_dest_t* rawDests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &rawDests);
    const DestsPtr dests(rawDests, DestsDeleter { count });
    // A server without queues answers "not found".
    if (count == 0 && !succeeded(cupsLastError()) && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        return false;
    printers.clear();
    for (int i = 0; i < count; ++i) {
        if (rawDests[i].instance == nullptr)
            printers.append(infoFromDest(rawDests[i]));
    }
    return true;
}

bool CupsSpooler::printer(const QString& printerName, SystemPrinterInfo& info)
{
    // An empty name would ask libcups for the default queue.
    if (printerName.isEmpty())
        return false;
    const DestsPtr dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, printerName.toUtf8().constData(), nullptr), DestsDeleter { 1 });
    if (!dest)
        return false;
    info = infoFromDest(*dest);
    return true;
}

} // namespace hostos::platform
