/*
 * Implements the print and printer operations of the pages' API, and the readers the other
 * families share. Each operation reads its arguments through argument() and refuses missing or
 * oversized ones with an error in the reply. Otherwise it calls the matching ipc_interface
 * function and turns the optional answer into a result, or into AGENT_NO_ANSWER when the agent did
 * not answer. Records from the agent are JSON texts, parsed back into objects before they reach
 * the page. The three order operations share printOrderOfType, which passes the call's
 * agentRequestId so that a printOrder awaiting completion can be matched.
 */
#include "js_api/operations.h"

#include "ipc_interface/printer_calls.h"

#include <toolbox/json_document.h>
#include <toolbox/log/normal_log.h>
#include <toolbox/receipt_text_limit.h>
#include <toolbox/stored_text_limits.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace js_api {

namespace {

const QString kFatal = QStringLiteral("FATAL");
const QString kParamError = QStringLiteral("Param Error");

// The returned flag is the ok that argumentAt reports; value holds whatever argumentAt returned,
// even when the flag is false.
template <class T> bool argument(const toolbox::JsRequestJson& request, const char* name, T& value)
{
    bool ok = false;
    value = request.template argumentAt<T>(name, ok);
    return ok;
}

// A record's JSON text as the object the page receives; false when it does not parse.
bool objectOf(const QString& text, QJsonObject& object)
{
    // Any text that is not a JSON object, an array included, gives false.
    const QJsonDocument document = toolbox::JsonDocument::parse(text.toUtf8());
    if (!document.isObject())
        return false;
    object = document.object();
    return true;
}

void setRecordResult(toolbox::JsResponseJson& reply, const QString& text)
{
    QJsonObject object;
    // A text that does not parse leaves the reply with neither result nor error.
    if (objectOf(text, object))
        reply.setResult(QJsonValue(object));
}

// The agent makes no receipt of a larger text; refused here, the page learns why. No UTF-16 unit is less
// than one byte of UTF-8, so a text too long in units is not converted.
bool isTooLargeForReceipt(const QString& text)
{
    // Three CJK characters are 3 units but 9 UTF-8 bytes, so a text can pass the first test and
    // still fail the second.
    return text.size() > toolbox::maxReceiptTextBytes || text.toUtf8().size() > toolbox::maxReceiptTextBytes;
}

// The error reply, and the same words in the log: the page's matter, not the terminal's.
void refuse(toolbox::JsResponseJson& reply, int line, const QString& code, const QString& message)
{
    reply.setError(kFatal, code, message);
    toolbox::log::NormalLog(
        QStringLiteral("error"), QStringLiteral(__FILE__), line, toolbox::log::Echo::DebugOnly)
        << code.trimmed() + QLatin1Char(' ') + message;
}

bool requireArgument(toolbox::JsResponseJson& reply, bool given)
{
    // Param Error with an empty message; callers return on false.
    if (!given)
        reply.setError(kFatal, kParamError, QString());
    return given;
}

// False, with the error in the reply, for settings with a text the agent would not store.
template <class Settings> bool settingsFit(toolbox::JsResponseJson& reply, const Settings& settings)
{
    // An empty problem text means the settings fit.
    const QString problem = toolbox::printSettingsProblem(settings);
    if (!problem.isEmpty())
        reply.setError(kFatal, kParamError, problem);
    return problem.isEmpty();
}

} // namespace

void setAgentFailure(toolbox::JsResponseJson& reply)
{
    reply.setError(kFatal, QStringLiteral("AGENT_NO_ANSWER"), QStringLiteral("the agent did not answer"));
}

int printerIdArgument(const toolbox::JsRequestJson& request)
{
    // An integer argument is taken as it is; a double is tried only when that read fails.
    int id = -1;
    if (argument(request, "printerId", id))
        return id;
    double number = 0;
    // 2.0 gives 2; 2.5, NaN, infinity and 3e9 (above the int maximum) all give -1.
    if (argument(request, "printerId", number) && std::isfinite(number) && std::floor(number) == number
        && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        return static_cast<int>(number);
    return -1;
}

bool printOrderOfType(toolbox::JsResponseJson& reply, const JsCall& call, const QString& restaurantKey,
    const QString& orderKey, int orderType)
{
    QString restaurant;
    QString order;
    // The restaurant is checked before the order, and the first bad text ends the call; an empty
    // string counts as missing, so "" and an absent key both give "<key> is empty."
    for (const auto& [key, text] : { std::pair<QString, QString*> { restaurantKey, &restaurant },
             std::pair<QString, QString*> { orderKey, &order } }) {
        QString problem;
        if (!argument(call.request, key.toUtf8().constData(), *text) || text->isEmpty())
            problem = QStringLiteral("%1 is empty.").arg(key);
        else if (isTooLargeForReceipt(*text))
            problem = QStringLiteral("%1 is larger than 1 MiB.").arg(key);
        if (!problem.isEmpty()) {
            refuse(reply, __LINE__, QStringLiteral("INVALID_PARAMETER "), problem);
            return false;
        }
    }
    // Returns true here even when the agent did not answer, since the reply then holds
    // AGENT_NO_ANSWER. agentRequestId is the pending entry's id for printOrder and the envelope id
    // for the other two.
    setFlagResult(reply,
        ipc_interface::printOrder(
            call.agentRequestId, restaurant, order, orderType, printerIdArgument(call.request)));
    return true;
}

void addPrintOperations(QMap<QString, ApiHandler>& table)
{
    // Each operation's argument key and order type 0, 1 or 2; the restaurant key is the same for
    // all three.
    const struct
    {
        const char* name;
        const char* orderKey;
        int orderType;
    } orders[] = {
        { "pc.print.printOrder", "order", 0 },
        { "pc.print.printDineOrder", "dineOrder", 1 },
        { "pc.print.printPhoneOrder", "phoneOrder", 2 },
    };
    for (const auto& order : orders) {
        const QString orderKey = QString::fromLatin1(order.orderKey);
        const int orderType = order.orderType;
        // orderKey and orderType are captured by value because the table outlives this function's
        // local array.
        table.insert(QString::fromLatin1(order.name), [orderKey, orderType](auto& reply, const JsCall& call) {
            // The bool is not needed here: a refused call already holds its error in the reply.
            printOrderOfType(reply, call, QStringLiteral("restaurant"), orderKey, orderType);
        });
    }
    table.insert(QStringLiteral("pc.print.printSummary"), [](auto& reply, const JsCall& call) {
        bool hasId = false;
        // Summaries go to the agent under the page's own envelope id; a call without one is
        // refused.
        const QString id = call.request.id(hasId);
        QString restaurant;
        QString summary;
        // Checks run in this order and only the first failure is reported: id, restaurant,
        // summary, then the two sizes.
        if (!hasId)
            reply.setError(kFatal, kParamError, QStringLiteral("request id is invalid"));
        else if (!argument(call.request, "restaurant", restaurant))
            reply.setError(kFatal, kParamError, QStringLiteral("Restaurant info is invalid"));
        else if (!argument(call.request, "summary", summary))
            reply.setError(kFatal, kParamError, QStringLiteral("Summary info is invalid"));
        else if (isTooLargeForReceipt(restaurant))
            refuse(reply, __LINE__, kParamError, QStringLiteral("Restaurant info is larger than 1 MiB"));
        else if (isTooLargeForReceipt(summary))
            refuse(reply, __LINE__, kParamError, QStringLiteral("Summary info is larger than 1 MiB"));
        else
            setFlagResult(
                reply, ipc_interface::printSummary(id, restaurant, summary, printerIdArgument(call.request)));
    });
}

toolbox::utility_structs::PrinterSettings toPrinterSettings(const toolbox::JsDictionaryRef& dictionary)
{
    toolbox::utility_structs::PrinterSettings settings;
    // Copies the four fields without checking them; settingsFit checks the texts afterwards.
    settings.width = dictionary->GetString(QStringLiteral("width"));
    settings.copiesCountOfOrder = dictionary->GetInt(QStringLiteral("copiesCountOfOrder"));
    settings.copiesCountOfDineOrder = dictionary->GetInt(QStringLiteral("copiesCountOfDineOrder"));
    settings.copiesCountOfPhoneOrder = dictionary->GetInt(QStringLiteral("copiesCountOfPhoneOrder"));
    return settings;
}

toolbox::utility_structs::GlobalPrintSettings toGlobalPrintSettings(
    const toolbox::JsDictionaryRef& dictionary)
{
    toolbox::utility_structs::GlobalPrintSettings settings;
    settings.isConvertToPinyinEnabled = dictionary->GetBool(QStringLiteral("isConvertToPinyinEnabled"));
    settings.isPrintBarcodeEnabled = dictionary->GetBool(QStringLiteral("isPrintBarcodeEnabled"));
    settings.isSimplifyChineseEnabled = dictionary->GetBool(QStringLiteral("isSimplifyChineseEnabled"));
    settings.spacingBetweenCopies = dictionary->GetString(QStringLiteral("spacingBetweenCopies"));
    settings.fontStyle = dictionary->GetString(QStringLiteral("fontStyle"));
    return settings;
}

void addPrinterOperations(QMap<QString, ApiHandler>& table)
{
    using toolbox::utility_structs::PrinterInfo;
    table.insert(QStringLiteral("pc.print.getPrinters"), [](auto& reply, const JsCall&) {
        const auto list = ipc_interface::getPrinterList();
        if (!agentAnswered(reply, list))
            return;
        QJsonArray printers;
        for (const PrinterInfo& printer : *list) {
            QJsonObject object;
            // A printer whose JSON text does not parse is left out of the array rather than
            // failing the call.
            if (objectOf(printer.toJson(), object))
                printers.append(object);
        }
        reply.setResult(printers);
    });
    table.insert(QStringLiteral("pc.print.enablePrinter"), [](auto& reply, const JsCall& call) {
        int id = 0;
        // Read as an int only; unlike the order calls it does not go through printerIdArgument,
        // and a missing key gives Param Error.
        if (!requireArgument(reply, argument(call.request, "printerId", id)))
            return;
        const auto enabled = ipc_interface::enablePrinter(id);
        // When the agent answers false, the reply goes out with neither result nor error.
        if (!agentAnswered(reply, enabled) || !*enabled)
            return;
        // A second agent call fetches the enabled printer's record; an absent printer leaves the
        // reply without a result.
        const auto printer = ipc_interface::getPrinter(id);
        if (agentAnswered(reply, printer) && *printer)
            setRecordResult(reply, (*printer)->toJson());
    });
    table.insert(QStringLiteral("pc.print.disablePrinter"), [](auto& reply, const JsCall& call) {
        // This operation reads the printer under "id", not "printerId".
        int id = 0;
        if (requireArgument(reply, argument(call.request, "id", id)))
            setFlagResult(reply, ipc_interface::disablePrinter(id));
    });
    table.insert(QStringLiteral("pc.print.getBasisPrinter"), [](auto& reply, const JsCall&) {
        const auto printer = ipc_interface::getBasisPrinter();
        // *printer tells whether the agent has a basis printer; without one the reply has no
        // result.
        if (agentAnswered(reply, printer) && *printer)
            setRecordResult(reply, (*printer)->toJson());
    });
    table.insert(QStringLiteral("pc.print.hasBasisPrinter"),
        [](auto& reply, const JsCall&) { setFlagResult(reply, ipc_interface::hasBasisPrinter()); });
    table.insert(QStringLiteral("pc.print.updateBasisPrinter"), [](auto& reply, const JsCall& call) {
        toolbox::JsDictionaryRef settings;
        if (!requireArgument(reply, argument(call.request, "printSettings", settings)))
            return;
        const auto basis = toPrinterSettings(settings);
        if (settingsFit(reply, basis))
            setFlagResult(reply, ipc_interface::setBasisPrinterSettings(basis));
    });
    table.insert(QStringLiteral("pc.print.updatePrinter"), [](auto& reply, const JsCall& call) {
        int id = 0;
        toolbox::JsDictionaryRef settings;
        // Both are required, "id" first; the || stops at the first missing one, so only one error
        // is written.
        if (!requireArgument(reply, argument(call.request, "id", id))
            || !requireArgument(reply, argument(call.request, "printSettings", settings)))
            return;
        const auto printer = toPrinterSettings(settings);
        if (settingsFit(reply, printer))
            setFlagResult(reply, ipc_interface::setPrinterSettings(id, printer));
    });
    table.insert(QStringLiteral("pc.print.getGlobalPrintSettings"), [](auto& reply, const JsCall&) {
        const auto settings = ipc_interface::getPrinterGlobalSettings();
        if (!agentAnswered(reply, settings))
            return;
        QJsonObject object;
        // Unlike the other record reads, a text that does not parse is answered with an error.
        if (objectOf(settings->toJson(), object))
            reply.setResult(QJsonValue(object));
        else
            reply.setError(kFatal, kParamError, QStringLiteral("query failed"));
    });
    table.insert(QStringLiteral("pc.print.updateGlobalPrintSettings"), [](auto& reply, const JsCall& call) {
        toolbox::JsDictionaryRef settings;
        if (!requireArgument(reply, argument(call.request, "updateInfo", settings)))
            return;
        const auto global = toGlobalPrintSettings(settings);
        if (settingsFit(reply, global))
            setFlagResult(reply, ipc_interface::setPrinterGlobalSettings(global));
    });
    table.insert(QStringLiteral("pc.print.getPrinterSettingsMode"), [](auto& reply, const JsCall&) {
        const auto mode = ipc_interface::getPrinterSettingsMode();
        if (agentAnswered(reply, mode))
            reply.setResult(*mode);
    });
    table.insert(QStringLiteral("pc.print.setPrinterSettingsMode"), [](auto& reply, const JsCall& call) {
        QString mode;
        // This name is in mainWindowNotifyApiList, so the main window refreshes after it whatever
        // the agent answered.
        if (requireArgument(reply, argument(call.request, "printerSettingsMode", mode)))
            setFlagResult(reply, ipc_interface::setPrinterSettingsMode(mode));
    });
    // Registered so that pages may call it; there is nothing to list.
    table.insert(QStringLiteral("pc.print.getAvailableLocalPortNames"), [](auto&, const JsCall&) {});
}

} // namespace js_api
