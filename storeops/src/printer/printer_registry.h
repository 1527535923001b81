#pragma once

#include "toolbox/utility_structs/printer_info.h"
#include "toolbox/utility_structs/printer_settings.h"

#include <QList>
#include <QMap>

#include <functional>
#include <mutex>

namespace storeops {

class PrinterDiscoveryIF;

namespace json_db {
class JsonDB;
} // namespace json_db

// The registered printers of one settings store: collects the printers present now, replaces the
// registered set when it changed (keeping every profile's choices on the right printers and moving
// the print threads along), and answers the printer operations that need the registry lock.
//
// Threads: the printer monitor and the agent's request thread. The operations marked locked hold
// the registry lock for their whole run; lock order is registry lock, store lock, print manager lock.
class PrinterRegistry
{
public:
    // Moves the print queue's threads from old printer ids (values) to new ones (keys).
    using PrintThreadMover = std::function<void(const QMap<int, int>& newAndOldIds)>;

    // `store` and `discovery` must outlive the registry.
    PrinterRegistry(json_db::JsonDB& store, PrinterDiscoveryIF& discovery, PrintThreadMover movePrintThreads);

    // Not locked: may compare with a registered list another thread is replacing; the next pass sees it.
    QList<toolbox::utility_structs::PrinterInfo> collectPrinters();
    // Not locked either, and never waits on the spooler: collectPrinters with the registered queues for
    // the spooler's list, as a pass finds them when the spooler cannot be asked.
    QList<toolbox::utility_structs::PrinterInfo> knownPrinters();

    // Locked. Registers exactly the collected printers under their collected ids, in one save per
    // settings file.
    void updatePrinters(const QList<toolbox::utility_structs::PrinterInfo>& collected);
    // Locked.
    QList<toolbox::utility_structs::PrinterInfo> printerInfoList();
    toolbox::utility_structs::PrinterInfo printerInfo(int profileId, int printerId);
    QList<toolbox::utility_structs::PrinterInfo> enabledPrinterInfoList(int profileId);
    toolbox::utility_structs::PrinterSettings printerSettings(int profileId, int printerId);
    // False when the printer is not registered; otherwise enabled with width "58mm" and one copy each.
    bool enablePrinter(int profileId, int printerId);
    bool disablePrinter(int profileId, int printerId);
    void disableAllPrinter(int profileId);
    // Locked when the profile exists; false, nothing stored, when it does not. Stores the width, and the
    // copy counts when the profile prints on the printer.
    bool updatePrinterSettings(
        int profileId, int printerId, const toolbox::utility_structs::PrinterSettings& settings);

    // The registry lock, for callers that need several operations to see the same printers. The
    // same thread may take it again.
    void lockPrinters();
    void unlockPrinters();

private:
    // Every profile's enabled printers and copy counts follow their printers to the new ids.
    void moveProfileChoices(const QMap<int, int>& newAndOldIds);

    json_db::JsonDB& store_;
    PrinterDiscoveryIF& discovery_;
    const PrintThreadMover movePrintThreads_;
    std::recursive_mutex registryMutex_; // the registry lock
};

} // namespace storeops
