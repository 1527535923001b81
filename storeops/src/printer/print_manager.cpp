/*
 * Routes receipts to one print thread per printer id, making each thread on first use, and keeps
 * that map in step when printer ids are renumbered. A single managerMutex_ guards threads_ and
 * retired_; printSlot, printerHasChangedSlot, the monitor's time-out check and the destructor all
 * take it. A stopped thread moves to retired_ rather than being destroyed, because its destructor
 * waits for the print in flight. The monitor later frees it once it reports finished. The static
 * accessor makes the services the threads use before it makes the manager.
 */
#include "storeops/printer/print_manager.h"

#include "hostos/print/print_servics.h"
#include "printer/print_item.h"
#include "printer/print_path_if.h"
#include "printer/print_thread.h"
#include "printer/print_timeout_monitor.h"
#include "printer/printer_print_path.h"
#include "profile/steady_clock.h"
#include "storeops/printer/printer.h"
#include "toolbox/log/logger.h"
#include "toolbox/log/normal_log.h"

#include <QSet>

#include <algorithm>

namespace storeops {

using toolbox::log::NormalLog;
using toolbox::utility_enum::PrinterType;
using toolbox::utility_structs::PrinterInfo;

namespace {

const QString kLogSource = QStringLiteral("src/printer/print_manager");

// The address of the thread object serves as its number in the log, so the number is distinct only
// while that thread lives.
QString threadNumber(const PrintThread& thread)
{
    return QString::number(reinterpret_cast<quintptr>(&thread));
}

// Records with no print path are failed in printSlot before any thread is made for their id.
bool hasPrintPath(const PrinterInfo& printer)
{
    return printer.type() != PrinterType::Unsupported;
}

} // namespace

void PrintManager::printOrder(
    const PrinterInfo& printerInfo, const QByteArray& printCmd, const std::function<void(bool)>& callback)
{
    PrintManager& manager = instancePrintManager();
    NormalLog("function", kLogSource, __LINE__) << "name:\t"
                                                << "storeops::PrintManager::printOrder"
                                                << "\narguments:\t" << printerInfo.toJson();
    manager.printSlot(printerInfo, printCmd, callback);
}

void PrintManager::printerHasChanged(const QMap<int, int>& newAndOldPrinterIdMap)
{
    instancePrintManager().printerHasChangedSlot(newAndOldPrinterIdMap);
}

PrintManager& PrintManager::instancePrintManager()
{
    // Statics end in the reverse order of their making. The log, libusb's lock, the spooler's job
    // watcher and the supported libusb list (with the pack cache it reads) are made before the manager,
    // so that they are still there while its threads end at exit.
    toolbox::log::Logger::get();
    hostos::print::PrintServics::libusbMutex();
    hostos::print::PrintServics::startJobWatcher();
    supportedLibusbDevices();
    static SteadyClock clock;
    static PrinterPrintPath paths;
    static PrintManager manager(paths, clock, Timing());
    return manager;
}

PrintManager::PrintManager(PrintPathIF& paths, const MonotonicClockIF& clock, Timing timing)
    : paths_(paths)
    , clock_(clock)
    , timing_(timing)
    , monitor_(std::make_unique<PrintTimeoutMonitor>(*this, timing.monitorInterval))
{
    // From here on, checkoutPrinterTimeout runs on the monitor's thread once per interval.
    monitor_->start();
}

PrintManager::~PrintManager()
{
    // The monitor is stopped before the lock is taken, because its check takes managerMutex_ and
    // joining it under the lock could wait forever.
    monitor_->stop();
    std::lock_guard<std::mutex> lock(managerMutex_);
    // Every queue is failed first, so that no receipt waits for another printer's stuck print.
    for (auto& entry : threads_)
        entry.second->cancelAllAndStop();
    // Clearing destroys each thread, and each destructor joins its loop once the receipt in print
    // comes back from its path.
    threads_.clear();
    retired_.clear();
}

void PrintManager::printSlot(
    PrinterInfo printer_info, QByteArray print_cmd, std::function<void(bool)> callback)
{
    // A record without a path fails synchronously on the caller's thread; an empty callback is
    // simply not called.
    if (!hasPrintPath(printer_info)) {
        NormalLog("error", kLogSource, __LINE__)
            << QStringLiteral("no print path for printer type [%1]").arg(printer_info.stringType());
        if (callback)
            callback(false);
        return;
    }
    std::unique_lock<std::mutex> lock(managerMutex_);
    const PrintItem item(printer_info, paths_.buildDocument(print_cmd), callback);
    PrintThread& thread = threadFor(printer_info.id());
    const bool queued = thread.pushPrintItem(item);
    NormalLog("message", kLogSource, __LINE__)
        << QStringLiteral("push print cmd to thread [%1]").arg(threadNumber(thread));
    // The lock is released before a refused receipt is failed, so a callback that queues again
    // through the manager does not block on the non-recursive mutex.
    lock.unlock();
    if (!queued)
        item.finish(false);
}

void PrintManager::printerHasChangedSlot(QMap<int, int> new_and_old_printer_id_map)
{
    // The map's values are the old ids still in use, so any thread whose id is not among them
    // belongs to a printer that is gone.
    const QList<int> oldIdList = new_and_old_printer_id_map.values();
    const QSet<int> oldIds(oldIdList.begin(), oldIdList.end());
    std::lock_guard<std::mutex> lock(managerMutex_);
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (oldIds.contains(it->first)) {
            ++it;
            continue;
        }
        // The thread is failed and stopped now but not destroyed here, since destroying it would
        // block on its print in flight while the lock is held.
        it->second->cancelAllAndStop();
        retired_.push_back(std::move(it->second));
        it = threads_.erase(it);
    }
    // Building into a fresh map lets an id be both old and new. For example, {1→2, 2→1} gives
    // moved[1] the thread of 2 and moved[2] the thread of 1, with neither overwriting the other.
    // If two new ids name the same old id, only the lower key gets its thread, because the first
    // match erases it.
    std::map<int, std::unique_ptr<PrintThread>> moved;
    for (auto it = new_and_old_printer_id_map.cbegin(); it != new_and_old_printer_id_map.cend(); ++it) {
        const auto found = threads_.find(it.value());
        if (found == threads_.end())
            continue;
        moved[it.key()] = std::move(found->second);
        threads_.erase(found);
    }
    threads_ = std::move(moved);
}

void PrintManager::checkoutPrinterTimeout()
{
    std::lock_guard<std::mutex> lock(managerMutex_);
    // Each thread judges overdue against its own readings of the shared clock.
    for (auto& entry : threads_)
        entry.second->cancelPrintCurrentOrderIfOverdue(timing_.printTimeout);
    // A retired thread is destroyed only after its loop has ended, so its destructor's join does
    // not wait on a path while the lock is held.
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                       [](const std::unique_ptr<PrintThread>& thread) { return thread->isFinished(); }),
        retired_.end());
}

PrintThread& PrintManager::threadFor(int printerId)
{
    // operator[] inserts an empty slot for an id seen for the first time, and that slot is filled
    // just below.
    std::unique_ptr<PrintThread>& thread = threads_[printerId];
    if (!thread) {
        thread = std::make_unique<PrintThread>(paths_, clock_, timing_.printTimeout);
        thread->start();
        NormalLog("message", kLogSource, __LINE__) << QStringLiteral("create printer [%1] work thread [%2]")
                                                          .arg(printerId)
                                                          .arg(threadNumber(*thread));
    }
    return *thread;
}

} // namespace storeops
