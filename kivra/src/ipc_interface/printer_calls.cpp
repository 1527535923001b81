/*
 * Turns each printer question or action into one agent call and maps its reply through the shared
 * result rules: records decode from JSON text, and actions read the first flag. Most calls send
 * this program's profile id first; getPrinterGlobalSettings and hasBasisPrinter send nothing, and
 * the print calls put it after their texts.
 */
#include "ipc_interface/printer_calls.h"

#include "app_global/profile_id.h"

#include <agentcall/result_rules.h>

namespace ipc_interface {

namespace rules = agentcall::rules;

using namespace toolbox::utility_structs;

std::optional<GlobalPrintSettings> getPrinterGlobalSettings()
{
    // Sent with no arguments, unlike the setter, which names this profile.
    return rules::record<GlobalPrintSettings>(rules::call(QStringLiteral("getPrinterGlobalSettings")));
}

std::optional<bool> setPrinterGlobalSettings(const GlobalPrintSettings& settings)
{
    return rules::firstFlag(rules::call(
        QStringLiteral("setPrinterGlobalSettings"), { app_global::profileID(), settings.toJson() }));
}

std::optional<std::optional<PrinterInfo>> getBasisPrinter()
{
    const auto answer = rules::call(QStringLiteral("getBasisPrinter"), { app_global::profileID() });
    // The agent refuses the question when no printer is present.
    if (answer.how == agentcall::Reply::Refusal)
        return std::optional<PrinterInfo>();
    // Any reply other than a refusal must decode as one record; otherwise the outer nullopt
    // reports the call as failed rather than as having no printer.
    const std::optional<PrinterInfo> printer = rules::record<PrinterInfo>(answer);
    if (!printer)
        return std::nullopt;
    // Wrapped in both optionals: the outer one says the agent answered, the inner one that there
    // is a printer.
    return printer;
}

std::optional<bool> setBasisPrinterSettings(const PrinterSettings& settings)
{
    return rules::firstFlag(rules::call(
        QStringLiteral("setBasisPrinterSettings"), { app_global::profileID(), settings.toJson() }));
}

std::optional<bool> hasBasisPrinter()
{
    return rules::yesNo(rules::call(QStringLiteral("hasBasisPrinter")));
}

std::optional<std::optional<PrinterInfo>> getPrinter(int printerId)
{
    const auto answer = rules::call(QStringLiteral("getPrinter"), { app_global::profileID(), printerId });
    // Only a reply of kind None counts as a failed call here; a refusal or another failed reply
    // falls through and, as succeeded() is false, gives the inner empty optional.
    if (answer.how == agentcall::Reply::None)
        return std::nullopt;
    const QVariant first = answer.response.resultAt(0);
    // A first result of 42, which is not a string, or of "" gives an answered call without a
    // printer.
    if (!answer.succeeded() || first.type() != QVariant::String || first.toString().isEmpty())
        return std::optional<PrinterInfo>();
    return std::optional<PrinterInfo>(PrinterInfo::fromJson(first.toString()));
}

std::optional<QList<PrinterInfo>> getPrinterList()
{
    return rules::records<PrinterInfo>(
        rules::call(QStringLiteral("getPrinterList"), { app_global::profileID() }), rules::EmptyTexts::Skip);
}

QList<PrinterInfo> getEnabledPrinterList()
{
    // value_or turns an unanswered call into an empty list, the same as an agent that has no
    // enabled printers.
    return rules::records<PrinterInfo>(
        rules::call(QStringLiteral("getEnabledPrinterList"), { app_global::profileID() }),
        rules::EmptyTexts::Skip)
        .value_or(QList<PrinterInfo>());
}

std::optional<bool> enablePrinter(int printerId)
{
    return rules::firstFlag(
        rules::call(QStringLiteral("enablePrinter"), { app_global::profileID(), printerId }));
}

std::optional<bool> disablePrinter(int printerId)
{
    return rules::firstFlag(
        rules::call(QStringLiteral("disablePrinter"), { app_global::profileID(), printerId }));
}

std::optional<bool> setPrinterSettings(int printerId, const PrinterSettings& settings)
{
    return rules::firstFlag(rules::call(
        QStringLiteral("setPrinterSettings"), { app_global::profileID(), printerId, settings.toJson() }));
}

std::optional<QString> getPrinterSettingsMode()
{
    return rules::text(rules::call(QStringLiteral("getPrinterSettingsMode"), { app_global::profileID() }));
}

std::optional<bool> setPrinterSettingsMode(const QString& mode)
{
    return rules::firstFlag(
        rules::call(QStringLiteral("setPrinterSettingsMode"), { app_global::profileID(), mode }));
}

std::optional<bool> printOrder(const QString& requestId, const QString& restaurantJson,
    const QString& orderJson, int orderType, int printerId)
{
    // Argument order is the request id, both JSON texts, the order type, the profile id and the
    // printer id; printSummary keeps this layout without the order type.
    return rules::firstFlag(rules::call(QStringLiteral("printOrder"),
        { requestId, restaurantJson, orderJson, orderType, app_global::profileID(), printerId }));
}

std::optional<bool> printSummary(
    const QString& requestId, const QString& restaurantJson, const QString& summaryJson, int printerId)
{
    return rules::firstFlag(rules::call(QStringLiteral("printSummary"),
        { requestId, restaurantJson, summaryJson, app_global::profileID(), printerId }));
}

} // namespace ipc_interface
