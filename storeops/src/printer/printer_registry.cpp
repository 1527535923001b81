/*
 * Keeps the registered printer set in the JSON store in step with the printers found now.
 * collectPrinters and knownPrinters read the store without the registry lock. updatePrinters
 * replaces the whole set in one batch and carries each printer's width and every profile's choices
 * over to the new ids. Only after the batch closes does it tell the print threads to move. The
 * other operations wrap a store read or write in the recursive registry lock, which lockPrinters
 * can also hold across several calls.
 */
#include "printer/printer_registry.h"

#include "printer/printer_collection.h"
#include "printer/printer_discovery_if.h"
#include "printer/printer_matching.h"
#include "printer/registered_queues_discovery.h"
#include "storeops/db/json_db.h"
#include "storeops/db/json_db_batch.h"
#include "storeops/db/json_db_browser.h"
#include "storeops/db/json_db_updater.h"

namespace storeops {

using toolbox::utility_structs::PrintCopies;
using toolbox::utility_structs::PrinterInfo;
using toolbox::utility_structs::PrinterSettings;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// Settings a printer gets when a profile starts printing on it; moveProfileChoices overwrites
// these copy counts right after.
PrinterSettings newlyEnabledSettings()
{
    PrinterSettings settings;
    settings.width = QStringLiteral("58mm");
    settings.copiesCountOfOrder = 1;
    settings.copiesCountOfDineOrder = 1;
    settings.copiesCountOfPhoneOrder = 1;
    return settings;
}

} // namespace

PrinterRegistry::PrinterRegistry(
    json_db::JsonDB& store, PrinterDiscoveryIF& discovery, PrintThreadMover movePrintThreads)
    : store_(store)
    , discovery_(discovery)
    , movePrintThreads_(std::move(movePrintThreads))
{
}

QList<PrinterInfo> PrinterRegistry::collectPrinters()
{
    return storeops::collectPrinters(discovery_, store_.reader().printerList());
}

QList<PrinterInfo> PrinterRegistry::knownPrinters()
{
    RegisteredQueuesDiscovery withoutSpooler(discovery_);
    return storeops::collectPrinters(withoutSpooler, store_.reader().printerList());
}

void PrinterRegistry::updatePrinters(const QList<PrinterInfo>& collected)
{
    Lock lock(registryMutex_);
    QMap<int, int> newAndOldIds;
    {
        // Ids are matched against this registered snapshot, taken before any printer is removed
        // from the store.
        json_db::Batch batch(store_);
        const QList<PrinterInfo> registered = store_.reader().printerList();
        QMap<int, PrinterInfo> registeredById;
        for (const PrinterInfo& printer : registered)
            registeredById.insert(printer.id(), printer);
        newAndOldIds = printer_matching::newToOldIds(registered, collected);

        json_db::Updater& updater = store_.writer();
        // Every registered printer is removed and every collected one added, so the store ends up
        // holding exactly the collected list under collected ids, even for printers that did not
        // change.
        for (const PrinterInfo& printer : registered)
            updater.removePrinter(printer.id());
        for (PrinterInfo printer : collected) {
            // The paper width is the user's choice: it stays with the printer.
            const auto old = registeredById.constFind(newAndOldIds.value(printer.id(), -1));
            // Without a match the lookup falls back to id -1; the contains check keeps that from
            // picking up a registered printer whose id is -1.
            if (newAndOldIds.contains(printer.id()) && old != registeredById.cend())
                printer.setWidth(old->width());
            updater.addPrinter(printer);
        }
        moveProfileChoices(newAndOldIds);
        batch.commit();
    }
    // Runs after the batch has closed but still under the registry lock, so the print threads move
    // only once the store holds the new ids.
    movePrintThreads_(newAndOldIds);
}

QList<PrinterInfo> PrinterRegistry::printerInfoList()
{
    Lock lock(registryMutex_);
    return store_.reader().printerList();
}

PrinterInfo PrinterRegistry::printerInfo(int profileId, int printerId)
{
    Lock lock(registryMutex_);
    return store_.reader().printerInfo(profileId, printerId);
}

QList<PrinterInfo> PrinterRegistry::enabledPrinterInfoList(int profileId)
{
    Lock lock(registryMutex_);
    return store_.reader().enabledPrinterList(profileId);
}

PrinterSettings PrinterRegistry::printerSettings(int profileId, int printerId)
{
    Lock lock(registryMutex_);
    return store_.reader().printSettings(profileId, printerId);
}

bool PrinterRegistry::enablePrinter(int profileId, int printerId)
{
    Lock lock(registryMutex_);
    // A printer id that is not among the registered printers is refused before anything is
    // written.
    if (!store_.reader().printerCommonInfoList().contains(printerId))
        return false;
    return store_.writer().enablePrinter(profileId, printerId, newlyEnabledSettings());
}

bool PrinterRegistry::disablePrinter(int profileId, int printerId)
{
    Lock lock(registryMutex_);
    return store_.writer().disablePrinter(profileId, printerId);
}

void PrinterRegistry::disableAllPrinter(int profileId)
{
    Lock lock(registryMutex_);
    json_db::Batch batch(store_);
    // The keys of the profile's copy counts are the printers it prints on; each is disabled in
    // turn.
    const QList<int> printerIds = store_.reader().enabledPrintCopies(profileId).keys();
    for (int printerId : printerIds)
        store_.writer().disablePrinter(profileId, printerId);
}

bool PrinterRegistry::updatePrinterSettings(int profileId, int printerId, const PrinterSettings& settings)
{
    if (!store_.reader().profilesMap().contains(profileId))
        return false;
    Lock lock(registryMutex_);
    bool stored = store_.writer().updatePrinterWidth(printerId, settings.width);
    // Copy counts are stored only when the width was stored and the profile already prints on the
    // printer; otherwise only the width changes.
    if (stored && store_.reader().enabledPrintCopies(profileId).contains(printerId)) {
        PrintCopies copies;
        copies.copiesCountOfOrder = settings.copiesCountOfOrder;
        copies.copiesCountOfDineOrder = settings.copiesCountOfDineOrder;
        copies.copiesCountOfPhoneOrder = settings.copiesCountOfPhoneOrder;
        stored = store_.writer().updatePrintCopies(profileId, printerId, copies);
    }
    return stored;
}

void PrinterRegistry::lockPrinters()
{
    // The mutex is recursive: a thread holding it here can still call the locked operations, and
    // must call unlockPrinters once for each lockPrinters.
    registryMutex_.lock();
}

void PrinterRegistry::unlockPrinters()
{
    registryMutex_.unlock();
}

void PrinterRegistry::moveProfileChoices(const QMap<int, int>& newAndOldIds)
{
    json_db::Updater& updater = store_.writer();
    // Every listed profile, also one without a user name: its choices must not stay on old ids.
    for (const QString& profileKey : store_.app().childrenNames(1, "profiles")) {
        bool isNumber = false;
        const int profileId = profileKey.toInt(&isNumber);
        if (!isNumber)
            continue;
        // Example: the profile prints on old id 3 and the map holds 7→3. Id 3 is disabled, then 7
        // is enabled and given id 3's copy counts. Old ids with no new id stay disabled.
        const QMap<int, PrintCopies> oldCopies = store_.reader().enabledPrintCopies(profileId);
        for (auto it = oldCopies.cbegin(); it != oldCopies.cend(); ++it)
            updater.disablePrinter(profileId, it.key());
        for (auto it = newAndOldIds.cbegin(); it != newAndOldIds.cend(); ++it) {
            if (!oldCopies.contains(it.value()))
                continue;
            updater.enablePrinter(profileId, it.key(), newlyEnabledSettings());
            updater.updatePrintCopies(profileId, it.key(), oldCopies.value(it.value()));
        }
    }
}

} // namespace storeops
