#include "ipc_interface/printer_calls.h"

#include "app_global/profile_id.h"

#include <agentcall/result_rules.h>

namespace ipc_interface {

namespace rules = agentcall::rules;

using namespace toolbox::utility_structs;

GlobalPrintSettings getPrinterGlobalSettings()
{
    return rules::record<GlobalPrintSettings>(rules::call(QStringLiteral("getPrinterGlobalSettings")));
}

bool setPrinterGlobalSettings(const GlobalPrintSettings& settings)
{
    return rules::firstFlag(rules::call(
        QStringLiteral("setPrinterGlobalSettings"), { app_global::profileID(), settings.toJson() }));
}

bool getBasisPrinter(PrinterInfo& printer)
{
    const auto response = rules::call(QStringLiteral("getBasisPrinter"), { app_global::profileID() });
    if (!rules::hasValue(response))
        return false;
    printer = PrinterInfo::fromJson(response.resultAt(0).toString());
    return true;
}

bool setBasisPrinterSettings(const PrinterSettings& settings)
{
    return rules::firstFlag(rules::call(
        QStringLiteral("setBasisPrinterSettings"), { app_global::profileID(), settings.toJson() }));
}

bool hasBasisPrinter()
{
    return rules::firstFlag(rules::call(QStringLiteral("hasBasisPrinter")));
}

bool getPrinter(int printerId, PrinterInfo& printer)
{
    const auto response = rules::call(QStringLiteral("getPrinter"), { app_global::profileID(), printerId });
    const QVariant first = response.resultAt(0);
    if (!response.success() || first.type() != QVariant::String || first.toString().isEmpty())
        return false;
    printer = PrinterInfo::fromJson(first.toString());
    return true;
}

QList<PrinterInfo> getPrinterList()
{
    return rules::records<PrinterInfo>(
        rules::call(QStringLiteral("getPrinterList"), { app_global::profileID() }), rules::EmptyTexts::Skip);
}

QList<PrinterInfo> getEnabledPrinterList()
{
    return rules::records<PrinterInfo>(
        rules::call(QStringLiteral("getEnabledPrinterList"), { app_global::profileID() }),
        rules::EmptyTexts::Skip);
}

bool enablePrinter(int printerId)
{
    return rules::firstFlag(
        rules::call(QStringLiteral("enablePrinter"), { app_global::profileID(), printerId }));
}

bool disablePrinter(int printerId)
{
    return rules::firstFlag(
        rules::call(QStringLiteral("disablePrinter"), { app_global::profileID(), printerId }));
}

bool setPrinterSettings(int printerId, const PrinterSettings& settings)
{
    return rules::firstFlag(rules::call(
        QStringLiteral("setPrinterSettings"), { app_global::profileID(), printerId, settings.toJson() }));
}

QString getPrinterSettingsMode()
{
    return rules::text(rules::call(QStringLiteral("getPrinterSettingsMode"), { app_global::profileID() }));
}

bool setPrinterSettingsMode(const QString& mode)
{
    return rules::firstFlag(
        rules::call(QStringLiteral("setPrinterSettingsMode"), { app_global::profileID(), mode }));
}

bool printOrder(const QString& requestId, const QString& restaurantJson, const QString& orderJson,
    int orderType, int printerId)
{
    return rules::firstFlag(rules::call(QStringLiteral("printOrder"),
        { requestId, restaurantJson, orderJson, orderType, app_global::profileID(), printerId }));
}

bool printSummary(
    const QString& requestId, const QString& restaurantJson, const QString& summaryJson, int printerId)
{
    return rules::firstFlag(rules::call(QStringLiteral("printSummary"),
        { requestId, restaurantJson, summaryJson, app_global::profileID(), printerId }));
}

} // namespace ipc_interface
