#pragma once

#include "common/ref_ptr.h"
#include "toolbox/utility_structs/global_print_settings.h"
#include "toolbox/utility_structs/print_copies.h"
#include "toolbox/utility_structs/printer_info.h"
#include "toolbox/utility_structs/printer_settings.h"
#include "toolbox/utility_structs/utility_enum.h"

#include <QList>
#include <QString>

// The printer code in two halves (storeops/src/printer/ unless a public header is named):
//
// Registry - which printers exist and which profile prints on which:
//   PrinterManager (this file)   the agent's entry points over the one registry of the agent's store
//   PrinterRegistry              collects, compares and renumbers; keeps profiles' choices in the store
//   PrinterDiscoveryIF           what is present now: SystemPrinterDiscovery (sysfs, libusb, CUPS),
//                                OsPrinterManager (CUPS queues as records), printer_collection,
//                                printer_matching (plain functions over records)
//   Printer (storeops/printer/printer.h)  one printer as one profile sees it
//
// Queue - getting receipts onto paper:
//   PrintManager (storeops/printer/print_manager.h)  one PrintThread per printer, the time-out check
//   PrintThread, PrintItem       a printer's receipts in arrival order; one queued receipt
//   PrintTimeoutMonitor          runs the time-out check on its own thread
//   PrintPathIF                  document and sending: PrinterPrintPath (libusb, USB class, CUPS)
//   ReceiptCompletion            the callback that reports each receipt exactly once
//
// The one link between the halves: on renumbering, the registry hands the new and old ids to
// PrintManager::printerHasChanged, which moves the print threads along. The queue never calls the
// registry.

namespace storeops {

class Printer;

// The agent's printer registry, kept in the settings store: a printer's id is its position in the
// list of printers present (printing-class printers, the libusb printer, the spooler's queues by
// name). The printer monitor collects every 5000 ms, compares, and on a change calls updatePrinters,
// which renumbers the printers and moves every profile's choices and the print threads along.
//
// Threads: the printer monitor (collectPrinters, printerInfoList, checkPrinterModification,
// updatePrinters) and the agent's request thread (everything). Operations marked locked hold the
// registry lock for their whole run; lock order: registry lock, store lock, print manager lock.
class PrinterManager
{
public:
    // The printers present now, with ids and connection states. Not locked; blocks on devices, the
    // spooler (once for all queues, once per queue) and, for network printers, the network.
    static QList<toolbox::utility_structs::PrinterInfo> collectPrinters();
    // The printers present as the agent knows them without waiting on the spooler: the USB printers
    // found now and the spooler's queues as registered, that is as the printer monitor last saw them.
    // Not locked; for questions that must answer while the spooler hangs.
    static QList<toolbox::utility_structs::PrinterInfo> knownPrinters();
    static toolbox::utility_enum::PrinterModification checkPrinterModification(
        const QList<toolbox::utility_structs::PrinterInfo>& current,
        const QList<toolbox::utility_structs::PrinterInfo>& registered);
    // Locked. The registered printers become exactly the collected ones, under their collected ids;
    // a printer that was registered keeps its paper width, every profile's choice of it and its print
    // thread. Each settings file is saved once.
    static void updatePrinters(const QList<toolbox::utility_structs::PrinterInfo>& collected);

    // Locked.
    static QList<toolbox::utility_structs::PrinterInfo> printerInfoList();
    static toolbox::utility_structs::PrinterInfo printerInfo(int profileId, int printerId);
    static QList<toolbox::utility_structs::PrinterInfo> enabledPrinterInfoList(int profileId);
    toolbox::utility_structs::PrinterSettings printerSettings(int profileId, int printerId);
    // False for a printer that is not registered; otherwise width "58mm" and one copy of each kind.
    static bool enablePrinter(int profileId, int printerId);
    static bool disablePrinter(int profileId, int printerId);
    static void disableAllPrinter(int profileId);
    // Locked when the profile exists; false, nothing stored, when it does not.
    static bool updatePrinterSettings(
        int profileId, int printerId, const toolbox::utility_structs::PrinterSettings& settings);

    // Not locked.
    static bool updatePrinterWidth(int printerId, const QString& width);
    static toolbox::utility_structs::PrinterSettings basisPrinterSettings(int profileId);
    static bool setBasisPrintCopies(int profileId, const toolbox::utility_structs::PrintCopies& copies);
    static toolbox::utility_structs::GlobalPrintSettings globalPrintSettings();
    static bool setGlobalPrintSettings(const toolbox::utility_structs::GlobalPrintSettings& settings);
    static toolbox::utility_enum::PrinterSettingsMode printerSettingsMode(int profileId);
    static bool setPrinterSettingsMode(int profileId, toolbox::utility_enum::PrinterSettingsMode mode);
    static common::RefPtr<Printer> instancePrinter(int profileId, int printerId);

    // The registry lock; the same thread may take it again.
    static void lockPrinters();
    static void unlockPrinters();
};

} // namespace storeops
