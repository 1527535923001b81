#pragma once

#include "toolbox/utility_structs/printer_info.h"

#include <QByteArray>
#include <QMap>
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace storeops {

class MonotonicClockIF;
class PrintPathIF;
class PrintThread;
class PrintTimeoutMonitor;

// The print queue: one print thread per printer id, so that a slow or stuck printer delays only its
// own receipts. A receipt may be in print for the print time-out, counted on a USB path from the last
// bytes its printer took: by then its path has sent all of it or stops sending, and only after that is
// it reported; a monitor ends the print of a receipt that the queue's clock finds in print for longer
// without its printer taking a byte. Each receipt's callback is called exactly once: true
// when it was printed (handed over whole), false when it failed, timed out, was refused (full queue,
// unknown printer type) or its printer went away. A receipt reported false gets no byte more.
//
// printOrder, printerHasChanged and the slots run on their caller's thread (the agent's request
// thread for receipts, the printer monitor for re-keying, which may hold the printer registry lock;
// lock order: registry lock, manager lock, queue lock). Callbacks run on a print thread, the
// spooler's watcher or the caller of printerHasChanged, possibly under the manager lock: a callback
// must not call into the print queue.
class PrintManager : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        std::chrono::milliseconds printTimeout { 10000 };
        std::chrono::milliseconds monitorInterval { 1000 };
    };

    // Queues the receipt bytes for the record's printer on the process-wide manager; returns at once.
    static void printOrder(const toolbox::utility_structs::PrinterInfo& printerInfo,
        const QByteArray& printCmd, const std::function<void(bool)>& callback);
    // Moves each print thread from its old printer id (a value of the map) to its new one (the key);
    // the threads of printers not among the old ids are stopped and their receipts fail. Each old id
    // appears at most once among the values.
    static void printerHasChanged(const QMap<int, int>& newAndOldPrinterIdMap);

    // Fails every queued receipt, ends the prints under way and waits for them to come back from their
    // paths.
    ~PrintManager() override;

    // One pass of the time-out check; the monitor's step.
    void checkoutPrinterTimeout();

public slots:
    void printSlot(toolbox::utility_structs::PrinterInfo printer_info, QByteArray print_cmd,
        std::function<void(bool)> callback);
    void printerHasChangedSlot(QMap<int, int> new_and_old_printer_id_map);

protected:
    // Starts the time-out monitor. `paths` and `clock` must outlive the manager.
    PrintManager(PrintPathIF& paths, const MonotonicClockIF& clock, Timing timing);

    // The process-wide manager over the real print paths, made on first use, ended at exit.
    static PrintManager& instancePrintManager();

private:
    PrintThread& threadFor(int printerId);

    PrintPathIF& paths_;
    const MonotonicClockIF& clock_;
    const Timing timing_;

    std::mutex managerMutex_; // guards threads_ and retired_
    std::map<int, std::unique_ptr<PrintThread>> threads_;
    // Stopped threads whose receipt in print has not come back from its path yet.
    std::vector<std::unique_ptr<PrintThread>> retired_;
    std::unique_ptr<PrintTimeoutMonitor> monitor_;
};

} // namespace storeops
