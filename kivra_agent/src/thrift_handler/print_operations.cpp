#include "thrift_handler/handler_log.h"
#include "thrift_handler/operation_groups.h"
#include "thrift_handler/operation_seams.h"
#include "thrift_handler/operation_table.h"
#include "thrift_handler/reply_forms.h"
#include "thrift_handler/request_arguments.h"

#include <storeops/print_cmd_formater.h>
#include <storeops/printer/printer.h>
#include <storeops/printer/printer_manager.h>
#include <storeops/profile/profile_manager.h>
#include <storeops/service_utility/notify.h>
#include <toolbox/utility_structs/printer_info.h>
#include <toolbox/utility_structs/summary_print_settings.h>
#include <toolbox/utility_structs/utility_enum.h>

#include <chrono>
#include <functional>
#include <vector>

// The two operations that print: they format the receipt on the IPC server thread, queue it on the printer's
// print thread and answer at once. The outcome reaches the profile's main program later, as
// "systemPrintCompleted" with the request id, once per queued receipt. A request whose caller has given up
// (or gives up before the reply can reach it) queues nothing: the caller has already told the page "not
// printed", and so the receipt must not print.
namespace ThriftHandler {
namespace {

using storeops::PrinterManager;
using toolbox::ipc_define::RequestMsg;
using toolbox::ipc_define::ResponseMsg;
using toolbox::utility_enum::OrderType;
using toolbox::utility_enum::PrinterSettingsMode;
using toolbox::utility_structs::PrinterInfo;
using toolbox::utility_structs::SummaryPrintSettings;

using Completion = std::function<void(bool)>;

constexpr int kNoPrinter = -1;
// What the reply needs to reach a caller that is still waiting, however busy the machine.
constexpr std::chrono::milliseconds kReplyMargin { 2000 };

void logError(int line, const QString& text)
{
    logEntry(QStringLiteral("error"), line, { text });
}

// Runs on a print thread, the spooler's job watcher or the time-out monitor, also while the process ends
// (the print queue fails what is left): it holds copies of its ids and touches only the log and the
// publisher, which sends nothing once the bus has no context.
Completion orderCompletion(int profileId, const QString& requestId)
{
    return [profileId, requestId](bool printed) {
        logFunction(__LINE__, QStringLiteral("ThriftHandler::printOrder::completion"),
            { profileId, requestId, printed ? QStringLiteral("true") : QStringLiteral("false") });
        storeops::utility::printOrderCallBack(profileId, requestId, printed);
    };
}

Completion summaryCompletion(int profileId, const QString& requestId)
{
    return [profileId, requestId](
               bool printed) { storeops::utility::printOrderCallBack(profileId, requestId, printed); };
}

void printOneCopy(SummaryPrintSettings& settings)
{
    settings.copiesCountOfOrder = 1;
    settings.copiesCountOfDineOrder = 1;
    settings.copiesCountOfPhoneOrder = 1;
}

// One order to print: its texts, its type and the completion that each queued receipt of it reports to.
struct OrderReceipt
{
    QString restaurant;
    QString order;
    int type; // an OrderType when it is one of 0, 1 and 2
    Completion completion;
};

// The receipt bytes, empty when the formatter refuses; a type outside the three is refused like the formatter
// refuses any other input it cannot print.
QByteArray formatReceipt(const OrderReceipt& receipt, const SummaryPrintSettings& settings)
{
    if (receipt.type < OrderType::Order || receipt.type > OrderType::PhoneOrder)
        return QByteArray();
    return storeops::print_cmd_formater::formatOrder(
        receipt.restaurant, receipt.order, static_cast<OrderType>(receipt.type), settings);
}

// The receipts of one request, formatted, with the flag of each in the results; queued only once the
// request is known to be answered in time.
struct Receipts
{
    struct Formatted
    {
        PrinterInfo printer;
        QByteArray bytes;
    };
    std::vector<Formatted> toQueue;
    QList<bool> flags;
};

// Formats one receipt for the printer; a receipt the formatter refuses gets the flag false.
void formatFor(Receipts& receipts, const OrderReceipt& receipt, const PrinterInfo& printer,
    const SummaryPrintSettings& settings)
{
    const QByteArray bytes = formatReceipt(receipt, settings);
    if (bytes.isEmpty())
        logError(__LINE__, QStringLiteral("format print cmd failed"));
    else
        receipts.toQueue.push_back({ printer, bytes });
    receipts.flags.append(!bytes.isEmpty());
}

// Whether the caller still waits for the reply, with time for it to get there.
bool callerWaits(const RequestMsg& request)
{
    if (request.answerBy() == 0)
        return true;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return now + kReplyMargin < std::chrono::milliseconds(request.answerBy());
}

// Queues the receipts and answers with their flags; when the caller has given up, queues nothing and
// answers false for each.
ResponseMsg queueInTime(const RequestMsg& request, const Receipts& receipts, const Completion& completion)
{
    ResponseMsg response = reply(request);
    if (!callerWaits(request)) {
        logError(__LINE__, QStringLiteral("the caller gave up before the receipts could be queued"));
        for (int i = 0; i < receipts.flags.size(); ++i)
            response.addResult(false);
        return response;
    }
    for (const Receipts::Formatted& formatted : receipts.toQueue)
        queueReceipt(formatted.printer, formatted.bytes, completion);
    for (const bool flag : receipts.flags)
        response.addResult(flag);
    return response;
}

// One printer: the first stored one, with the profile's basis counts (one copy when the page named a
// printer).
ResponseMsg printBasis(const RequestMsg& request, int profileId, int printerId, const OrderReceipt& receipt)
{
    const QList<PrinterInfo> stored = PrinterManager::printerInfoList();
    if (stored.isEmpty()) {
        logError(__LINE__, QStringLiteral("printer info list is empty"));
        return reply(request, { false });
    }
    SummaryPrintSettings settings = storeops::Printer::getBasisSummaryPrintSettings(profileId);
    if (printerId != kNoPrinter)
        printOneCopy(settings);
    Receipts receipts;
    formatFor(receipts, receipt, PrinterManager::printerInfo(profileId, stored.first().id()), settings);
    return queueInTime(request, receipts, receipt.completion);
}

// Every printer the profile enabled, each with its own counts; or one copy on the printer the page named,
// enabled or not.
ResponseMsg printAdvance(const RequestMsg& request, int profileId, int printerId, const OrderReceipt& receipt)
{
    Receipts receipts;
    if (printerId != kNoPrinter) {
        SummaryPrintSettings settings = storeops::Printer::getSummaryPrintSettings(profileId, printerId);
        printOneCopy(settings);
        formatFor(receipts, receipt, PrinterManager::printerInfo(profileId, printerId), settings);
    } else {
        for (const PrinterInfo& printer : PrinterManager::enabledPrinterInfoList(profileId))
            formatFor(receipts, receipt, printer,
                storeops::Printer::getSummaryPrintSettings(profileId, printer.id()));
    }
    return queueInTime(request, receipts, receipt.completion);
}

ResponseMsg printOrder(const RequestMsg& request)
{
    const QString requestId = textArgument(request, 0);
    OrderReceipt receipt { textArgument(request, 1), textArgument(request, 2), lenientIntArgument(request, 3),
        Completion() };
    int profileId = 0;
    if (!intArgument(request, 4, profileId)) {
        logError(__LINE__, QStringLiteral("get profile id failed: %1").arg(profileId));
        return reply(request, { false });
    }
    int printerId = 0;
    if (!intArgument(request, 5, printerId)) {
        logError(__LINE__, QStringLiteral("get printer id failed: %1").arg(printerId));
        printerId = kNoPrinter;
    }
    if (!storeops::ProfileManager::profile(profileId)) {
        logError(__LINE__, QStringLiteral("get profile failed: %1").arg(profileId));
        return reply(request, { false });
    }
    receipt.completion = orderCompletion(profileId, requestId);
    const PrinterSettingsMode mode = PrinterManager::printerSettingsMode(profileId);
    logEntry(QStringLiteral("message"), __LINE__,
        { QStringLiteral("get profile's printer_settings_mode: %1").arg(static_cast<int>(mode)) });
    if (mode == PrinterSettingsMode::Basis)
        return printBasis(request, profileId, printerId, receipt);
    return printAdvance(request, profileId, printerId, receipt);
}

// Always on the first stored printer, one copy, in either mode. Every failure after the profile id was read
// is also published at once, so that the page's pending call ends.
ResponseMsg printSummary(const RequestMsg& request)
{
    const QString requestId = textArgument(request, 0);
    const QString restaurant = textArgument(request, 1);
    const QString summary = textArgument(request, 2);
    int profileId = 0;
    if (!intArgument(request, 3, profileId))
        return reply(request, { false });
    const Completion completion = summaryCompletion(profileId, requestId);
    const QList<PrinterInfo> stored = PrinterManager::printerInfoList();
    if (stored.isEmpty()) {
        completion(false);
        return reply(request, { false });
    }
    const QByteArray bytes = storeops::print_cmd_formater::formatSummary(restaurant, summary, stored.first());
    if (bytes.isEmpty()) {
        completion(false);
        return reply(request, { false });
    }
    Receipts receipts;
    receipts.toQueue.push_back({ PrinterManager::printerInfo(profileId, stored.first().id()), bytes });
    receipts.flags.append(true);
    return queueInTime(request, receipts, completion);
}

} // namespace

void registerPrintOperations(OperationTable& table)
{
    table.add(QStringLiteral("printOrder"), printOrder);
    table.add(QStringLiteral("printSummary"), printSummary);
}

} // namespace ThriftHandler
