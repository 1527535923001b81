/*
 * Forwards printer operations to one process-wide PrinterRegistry, and printer-wide settings
 * straight to the JSON store. Calls that touch the registered printer set, or a profile's enabled
 * printers, go through the registry and take its lock. Width, basis copies, global settings and
 * settings mode go to JsonDB's browser or updater without that lock. A caller can collect
 * printers, compare them with printerInfoList through checkPrinterModification, and hand the
 * collected list to updatePrinters when they differ. lockPrinters and unlockPrinters bracket
 * several calls that must see the same set.
 */
#include "storeops/printer/printer_manager.h"

#include "printer/printer_matching.h"
#include "printer/printer_registry.h"
#include "printer/system_printer_discovery.h"
#include "storeops/db/json_db.h"
#include "storeops/db/json_db_browser.h"
#include "storeops/db/json_db_updater.h"
#include "storeops/printer/print_manager.h"
#include "storeops/printer/printer.h"

namespace storeops {

using toolbox::utility_structs::GlobalPrintSettings;
using toolbox::utility_structs::PrintCopies;
using toolbox::utility_structs::PrinterInfo;
using toolbox::utility_structs::PrinterSettings;

namespace {

// Built on the first call; C++ initialises function-local statics once even when threads race, so
// every caller shares one registry. The discovery is declared first, so it is built before, and
// destroyed after, the registry that keeps a reference to it.
PrinterRegistry& processRegistry()
{
    static SystemPrinterDiscovery discovery;
    // PrintManager::printerHasChanged is the thread mover that updatePrinters calls with the
    // new-to-old id map once the store is saved.
    static PrinterRegistry registry(*json_db::JsonDB::db(), discovery, &PrintManager::printerHasChanged);
    return registry;
}

} // namespace

QList<PrinterInfo> PrinterManager::collectPrinters()
{
    return processRegistry().collectPrinters();
}

QList<PrinterInfo> PrinterManager::knownPrinters()
{
    return processRegistry().knownPrinters();
}

toolbox::utility_enum::PrinterModification PrinterManager::checkPrinterModification(
    const QList<PrinterInfo>& current, const QList<PrinterInfo>& registered)
{
    return printer_matching::checkPrinterModification(current, registered);
}

void PrinterManager::updatePrinters(const QList<PrinterInfo>& collected)
{
    processRegistry().updatePrinters(collected);
}

QList<PrinterInfo> PrinterManager::printerInfoList()
{
    return processRegistry().printerInfoList();
}

PrinterInfo PrinterManager::printerInfo(int profileId, int printerId)
{
    return processRegistry().printerInfo(profileId, printerId);
}

QList<PrinterInfo> PrinterManager::enabledPrinterInfoList(int profileId)
{
    return processRegistry().enabledPrinterInfoList(profileId);
}

PrinterSettings PrinterManager::printerSettings(int profileId, int printerId)
{
    return processRegistry().printerSettings(profileId, printerId);
}

bool PrinterManager::enablePrinter(int profileId, int printerId)
{
    return processRegistry().enablePrinter(profileId, printerId);
}

bool PrinterManager::disablePrinter(int profileId, int printerId)
{
    return processRegistry().disablePrinter(profileId, printerId);
}

void PrinterManager::disableAllPrinter(int profileId)
{
    processRegistry().disableAllPrinter(profileId);
}

bool PrinterManager::updatePrinterSettings(int profileId, int printerId, const PrinterSettings& settings)
{
    return processRegistry().updatePrinterSettings(profileId, printerId, settings);
}

// Goes to the store directly, outside the registry lock.
bool PrinterManager::updatePrinterWidth(int printerId, const QString& width)
{
    return json_db::JsonDB::updater()->updatePrinterWidth(printerId, width);
}

PrinterSettings PrinterManager::basisPrinterSettings(int profileId)
{
    return json_db::JsonDB::browser()->basisPrinterSettings(profileId);
}

bool PrinterManager::setBasisPrintCopies(int profileId, const PrintCopies& copies)
{
    return json_db::JsonDB::updater()->setBasisPrinterSettings(profileId, copies);
}

GlobalPrintSettings PrinterManager::globalPrintSettings()
{
    return json_db::JsonDB::browser()->globalPrintSettings();
}

bool PrinterManager::setGlobalPrintSettings(const GlobalPrintSettings& settings)
{
    return json_db::JsonDB::updater()->setPrinterGlobalSettings(settings);
}

toolbox::utility_enum::PrinterSettingsMode PrinterManager::printerSettingsMode(int profileId)
{
    return json_db::JsonDB::browser()->printerSettingsMode(profileId);
}

bool PrinterManager::setPrinterSettingsMode(int profileId, toolbox::utility_enum::PrinterSettingsMode mode)
{
    return json_db::JsonDB::updater()->setPrinterSettingsMode(profileId, mode);
}

// Printer's constructor takes the printer id first and the profile id second, the reverse of this
// method's parameters.
common::RefPtr<Printer> PrinterManager::instancePrinter(int profileId, int printerId)
{
    // Only the registry may make printer handles: the constructor is not public.
    return common::RefPtr<Printer>(new Printer(printerId, profileId));
}

void PrinterManager::lockPrinters()
{
    processRegistry().lockPrinters();
}

void PrinterManager::unlockPrinters()
{
    processRegistry().unlockPrinters();
}

} // namespace storeops
