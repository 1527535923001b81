/*
 * Backs the printer record with the JSON store and the host print services. It reads a registered
 * printer's settings, fills a record from a spooler queue's data and checks whether the printer is
 * reachable. It also converts receipt bytes to the printer's code page and hands documents to the
 * spooler or to the libusb device. Each accessor reads the store again by profile and printer id,
 * so a Printer keeps no copy of the record. The libusb device is looked up and written under the
 * shared libusb lock, and the spooler reports a job's outcome later through its completion.
 */
#include "storeops/printer/printer.h"

#include "device_uri.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>
#include <storeops/translator.h>

#include <hostos/network.h>
#include <toolbox/log/normal_log.h>

#include <QTextCodec>

#include <mutex>
#include <string>

namespace storeops {

namespace {

using hostos::print::Document;
using hostos::print::PrintServics;
using toolbox::utility_structs::PrinterInfo;
using toolbox::utility_structs::SummaryPrintSettings;
namespace utility_enum = toolbox::utility_enum;

// Every receipt job carries this name, and cancelLeftoverReceiptJobs uses it to find them.
const QString receiptJobName = QStringLiteral("青禾桌");
const QString logSource = QStringLiteral("src/printer/printer");

void logEntry(const char* operation, int line)
{
    toolbox::log::NormalLog(QStringLiteral("function"), logSource, line)
        << QStringLiteral("name:\t") << QString::fromLatin1(operation) << QStringLiteral("\narguments:\t");
}

void logError(const char* message, int line)
{
    toolbox::log::NormalLog(QStringLiteral("error"), logSource, line) << QString::fromLatin1(message);
}

// IPP printer-state "stopped": the queue holds its jobs.
constexpr int queueStopped = 5;

// One NUL-free piece of receipt text in the printer's code page.
QByteArray printerText(const QByteArray& piece)
{
    // Each piece is read as UTF-8 and converted to simplified characters. Any character outside
    // GB2312 is then replaced by its pinyin, so only GB2312 characters and their pinyin
    // replacements reach the GBK encoder.
    const QString text = QString::fromUtf8(piece);
    // QString stores UTF-16 units, so its data can be viewed as char16_t, and size() counts those
    // units.
    const std::u16string simplified = Translator::toSimplifiedChinese(
        std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
    std::u16string printable;
    printable.reserve(simplified.size());
    for (const char16_t c : simplified) {
        if (Translator::isInGB2312(c))
            printable += c;
        else
            printable += Translator::toPinyin(c);
    }
    // Receipt printers expect the Chinese 8-bit code page, whatever the locale's encoding is.
    static QTextCodec* const gbk = QTextCodec::codecForName("GBK");
    return gbk->fromUnicode(QString::fromUtf16(
        reinterpret_cast<const ushort*>(printable.data()), static_cast<int>(printable.size())));
}

bool isOffline(const PrintServics::SystemPrinterInfo& queue)
{
    // A queue counts as offline when it is stopped or when it refuses new jobs; either way a
    // receipt would be held or rejected.
    return queue.state == queueStopped || !queue.acceptingJobs;
}

// The formatter's settings: the width and copy counts given, the rest from the global print settings.
SummaryPrintSettings summarySettings(const toolbox::utility_structs::PrinterSettings& printer)
{
    // The global settings are read from the store on every call, so they reflect the latest edit.
    const toolbox::utility_structs::GlobalPrintSettings global
        = json_db::JsonDB::browser()->globalPrintSettings();
    SummaryPrintSettings settings;
    settings.width = printer.width;
    settings.copiesCountOfOrder = printer.copiesCountOfOrder;
    settings.copiesCountOfDineOrder = printer.copiesCountOfDineOrder;
    settings.copiesCountOfPhoneOrder = printer.copiesCountOfPhoneOrder;
    settings.isPrintBarcodeEnabled = global.isPrintBarcodeEnabled;
    settings.spacingBetweenCopies = global.spacingBetweenCopies;
    settings.fontStyle = global.fontStyle;
    return settings;
}

} // namespace

Printer::Printer(int printerId, int profileId)
    : m_profileId(profileId)
    , m_printerId(printerId)
{
}

int Printer::id() const
{
    return m_printerId;
}

int Printer::profileID() const
{
    return m_profileId;
}

QString Printer::name() const
{
    // Each accessor reads the store again, so it sees changes made after the Printer was built.
    return json_db::JsonDB::browser()->printerInfo(m_profileId, m_printerId).name();
}

QString Printer::width() const
{
    return json_db::JsonDB::browser()->printerInfo(m_profileId, m_printerId).width();
}

utility_enum::PrinterType Printer::type() const
{
    return json_db::JsonDB::browser()->printerInfo(m_profileId, m_printerId).type();
}

PrinterInfo Printer::printerInfo() const
{
    PrinterInfo info = json_db::JsonDB::browser()->printerInfo(m_profileId, m_printerId);
    // Libusb and usb-print-support records keep their stored data. Spooler records are refreshed
    // from the live queue, and a failed query leaves the stored data as it was.
    if (info.type() != utility_enum::Libusb && info.type() != utility_enum::UsbPrintSupport)
        systemPrinterInfo(info);
    // The connection state is computed on every call, and for a network queue this waits on a
    // ping.
    info.setConnected(isConnected(info));
    return info;
}

bool Printer::setPrintCopies(const toolbox::utility_structs::PrintCopies& copies)
{
    return json_db::JsonDB::updater()->updatePrintCopies(m_profileId, m_printerId, copies);
}

SummaryPrintSettings Printer::getSummaryPrintSettings(int profileId, int printerId)
{
    const PrinterInfo printer = json_db::JsonDB::browser()->printerInfo(profileId, printerId);
    return summarySettings(printer.printSettings());
}

SummaryPrintSettings Printer::getBasisSummaryPrintSettings(int profileId)
{
    return summarySettings(json_db::JsonDB::browser()->basisPrinterSettings(profileId));
}

Document Printer::buildDocument(const QByteArray& bytes)
{
    // ESC/POS commands carry NUL parameters, which must reach the printer where they were.
    QByteArray document;
    // Splitting on NUL and appending a NUL after every piece keeps each NUL in its place. For
    // example, "A\0B" splits into "A" and "B", which gives A, NUL, B, NUL.
    for (const QByteArray& piece : bytes.split('\0')) {
        document += printerText(piece);
        document += '\0';
    }
    // The document is built from a pointer and an explicit size, so embedded NULs are kept.
    return Document(document.constData(), document.size());
}

void Printer::loadDataFromPRINTER_INFO2(PrinterInfo& info, const PrintServics::SystemPrinterInfo* queue)
{
    // A null queue leaves the record untouched.
    if (!queue)
        return;
    info.setName(queue->name);
    info.setModel(queue->makeAndModel);
    // The width is guessed only when the record has none: a make-and-model such as "Thermal 80"
    // contains "80" and gets 80mm, and any other string gets 58mm.
    if (info.width().isEmpty())
        info.setWidth(queue->makeAndModel.contains(QLatin1String("80")) ? QStringLiteral("80mm")
                                                                        : QStringLiteral("58mm"));
    const PrinterAddress address = printerAddressFromDeviceUri(queue->deviceUri);
    // Starting from the record's existing properties keeps every field the URI does not set. The
    // network address and port are overwritten only for network queues.
    toolbox::utility_structs::PrinterProperties properties = info.commonInfo();
    properties.localPort = address.localPort;
    if (address.type == utility_enum::Network) {
        properties.networkAddress = address.networkAddress;
        properties.networkPort = address.networkPort;
    }
    info.setProperties(properties);
    // The type comes from the URI's address, and availableOSPrinterList drops the queues for which
    // this yields Unsupported.
    info.setType(address.type);
}

bool Printer::systemPrinterInfo(PrinterInfo& info)
{
    PrintServics::SystemPrinterInfo queue;
    // On a failed query the record is left exactly as it was.
    if (!PrintServics::queryPrinterInfo2(info.name(), queue))
        return false;
    loadDataFromPRINTER_INFO2(info, &queue);
    return true;
}

bool Printer::isConnected(const PrinterInfo& info)
{
    switch (info.type()) {
    case utility_enum::Libusb: {
        // The device search runs under the shared recursive libusb lock, so it cannot race a
        // print's own lookup of the device.
        std::lock_guard<std::recursive_mutex> scanGuard(PrintServics::libusbMutex());
        return findSupportedLibusbDevice() != nullptr;
    }
    case utility_enum::Local:
    case utility_enum::Network: {
        PrintServics::SystemPrinterInfo queue;
        if (!PrintServics::queryPrinterInfo2(info.name(), queue))
            return false;
        // A stopped queue would hold the receipt until the job times out: not ready, whatever the
        // printer itself answers.
        if (isOffline(queue))
            return false;
        PrinterInfo current;
        loadDataFromPRINTER_INFO2(current, &queue);
        // A network queue is ready when its host answers a ping. A local queue on a virtual COM
        // port is ready when that port is connected, and any other local queue is taken as ready.
        if (info.type() == utility_enum::Network)
            return hostos::network::checkPing(current.hostAddress());
        if (PrintServics::isVirtualCOMPort(current.portName()))
            return PrintServics::isVirtualCOMPortConnected(current.portName());
        return true;
    }
    case utility_enum::Unsupported:
    case utility_enum::UsbPrintSupport:
        break;
    }
    // Unsupported and usb-print-support records count as connected here; discovery marks
    // usb-print-support printers connected when it finds them.
    return true;
}

bool Printer::printDocBySysPrinter(const PrinterInfo& info, const Document& document,
    const std::function<void(int, const QString&, bool)>& completion, const hostos::print::WriteLimit& limit)
{
    logEntry("storeops::Printer::printDocBySysPrinter", __LINE__);
    // This reads the record's stored flag, which printerInfo() sets, rather than checking the
    // printer again.
    if (!info.isConnected()) {
        logError("printer not connected", __LINE__);
        return false;
    }
    // True here means only that the document was passed on; the job's outcome arrives later,
    // through completion.
    PrintServics::printBySystemPrinter(info.name(), receiptJobName, document, completion, limit);
    return true;
}

int Printer::cancelLeftoverReceiptJobs()
{
    // Returns whatever count the print service reports for the jobs it cancelled under the receipt
    // job name.
    return PrintServics::cancelOwnJobs(receiptJobName);
}

bool Printer::printDocByUsbPrinter(
    const PrinterInfo& info, const Document& document, const hostos::print::WriteLimit& limit)
{
    logEntry("storeops::Printer::printDocByUsbPrinter", __LINE__);
    if (info.type() != utility_enum::Libusb)
        return false;
    // The device record lives only until the next scan: find it and write to it under one lock.
    std::lock_guard<std::recursive_mutex> scanGuard(PrintServics::libusbMutex());
    struct usb_device* device = findSupportedLibusbDevice();
    if (!device) {
        logError("can not find libusb printer", __LINE__);
        return false;
    }
    return PrintServics::libusbPrint(document, device, limit);
}

} // namespace storeops
