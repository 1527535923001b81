#pragma once

#include <toolbox/utility_structs/global_print_settings.h>
#include <toolbox/utility_structs/printer_info.h>
#include <toolbox/utility_structs/printer_settings.h>

#include <QList>
#include <QString>

#include <optional>

// The main program's calls to the agent about printers, print settings and printing, for this
// program's profile. Records travel as their JSON texts. Each call blocks its thread for up to 10 s.
// Those that return an optional give nullopt when the agent did not answer (no agent, a time-out, a
// reply without the value), so that the pages hear a failure; an action's false is the agent's own
// answer. Any thread.
namespace ipc_interface {

std::optional<toolbox::utility_structs::GlobalPrintSettings> getPrinterGlobalSettings();
std::optional<bool> setPrinterGlobalSettings(const toolbox::utility_structs::GlobalPrintSettings& settings);

// The printer when the agent named exactly one, an empty optional inside when it answered that there is
// none.
std::optional<std::optional<toolbox::utility_structs::PrinterInfo>> getBasisPrinter();
std::optional<bool> setBasisPrinterSettings(const toolbox::utility_structs::PrinterSettings& settings);
std::optional<bool> hasBasisPrinter();

// The printer when the agent's first result is a non-empty text (further results are ignored), an empty
// optional inside for any other answer.
std::optional<std::optional<toolbox::utility_structs::PrinterInfo>> getPrinter(int printerId);
std::optional<QList<toolbox::utility_structs::PrinterInfo>> getPrinterList();
// For the main window's printer status: empty when the call failed.
QList<toolbox::utility_structs::PrinterInfo> getEnabledPrinterList();
std::optional<bool> enablePrinter(int printerId);
std::optional<bool> disablePrinter(int printerId);
std::optional<bool> setPrinterSettings(
    int printerId, const toolbox::utility_structs::PrinterSettings& settings);

// "basis" or "advance".
std::optional<QString> getPrinterSettingsMode();
std::optional<bool> setPrinterSettingsMode(const QString& mode);

// Queues the receipt; the outcome is published later under the request id. A printer id of -1 prints
// on the profile's printers.
std::optional<bool> printOrder(const QString& requestId, const QString& restaurantJson,
    const QString& orderJson, int orderType, int printerId);
std::optional<bool> printSummary(
    const QString& requestId, const QString& restaurantJson, const QString& summaryJson, int printerId);

} // namespace ipc_interface
