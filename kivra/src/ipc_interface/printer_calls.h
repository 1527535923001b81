#pragma once

#include <toolbox/utility_structs/global_print_settings.h>
#include <toolbox/utility_structs/printer_info.h>
#include <toolbox/utility_structs/printer_settings.h>

#include <QList>
#include <QString>

// The main program's calls to the agent about printers, print settings and printing, for this
// program's profile. Records travel as their JSON texts. Each call blocks its thread for up to 10 s and
// turns every failure into its fall-back (false, an empty text or list, the default record). Any thread.
namespace ipc_interface {

// Fall-back: pinyin and simplified Chinese on, barcode off, "middle" spacing, "normal" font.
toolbox::utility_structs::GlobalPrintSettings getPrinterGlobalSettings();
bool setPrinterGlobalSettings(const toolbox::utility_structs::GlobalPrintSettings& settings);

// True with the printer read into the output when the agent named exactly one; else the output is
// untouched.
bool getBasisPrinter(toolbox::utility_structs::PrinterInfo& printer);
bool setBasisPrinterSettings(const toolbox::utility_structs::PrinterSettings& settings);
bool hasBasisPrinter();

// True with the printer read into the output when the agent's first result is a non-empty text (further
// results are ignored); else the output is untouched.
bool getPrinter(int printerId, toolbox::utility_structs::PrinterInfo& printer);
QList<toolbox::utility_structs::PrinterInfo> getPrinterList();
QList<toolbox::utility_structs::PrinterInfo> getEnabledPrinterList();
bool enablePrinter(int printerId);
bool disablePrinter(int printerId);
bool setPrinterSettings(int printerId, const toolbox::utility_structs::PrinterSettings& settings);

// "basis" or "advance".
QString getPrinterSettingsMode();
bool setPrinterSettingsMode(const QString& mode);

// Queues the receipt; the outcome is published later under the request id. A printer id of -1 prints
// on the profile's printers.
bool printOrder(const QString& requestId, const QString& restaurantJson, const QString& orderJson,
    int orderType, int printerId);
bool printSummary(
    const QString& requestId, const QString& restaurantJson, const QString& summaryJson, int printerId);

} // namespace ipc_interface
