#pragma once

#include "printer/print_item.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace storeops {

class MonotonicClockIF;
class PrintPathIF;

// The print thread of one printer: prints its receipts one after the other, in arrival order, by the
// path of each receipt's printer record. A stuck print is never killed: the time-out monitor reports
// the receipt failed, and the thread goes on with the next receipt once the path's I/O returns (every
// path has its own bound).
// pushPrintItem, cancelPrintCurrentOrderIfOverdue and cancelAllAndStop may be called from any thread;
// they take only the queue lock. The thread's own loop never holds it while it prints.
// A standard thread rather than a QThread: ThreadSanitizer sees its start and its join, so the race
// checks of the queue stay meaningful with an uninstrumented Qt.
class PrintThread
{
public:
    static constexpr int kCapacity = 50;

    PrintThread(PrintPathIF& paths, const MonotonicClockIF& clock);
    // Fails what is still queued and waits until the receipt in print, if any, comes back from its path.
    ~PrintThread();
    PrintThread(const PrintThread&) = delete;
    PrintThread& operator=(const PrintThread&) = delete;

    // Starts the loop; call once.
    void start();
    // True once the loop has ended after cancelAllAndStop.
    bool isFinished() const { return finished_.load(); }

    // Queues the receipt; false, and the receipt untouched, when the queue already holds kCapacity
    // receipts or the thread was stopped.
    bool pushPrintItem(const PrintItem& item);
    // Reports the receipt in print failed when it has been in print for more than `maxPrintTime`
    // and nobody has reported it yet, and takes it off the queue. True when it did.
    bool cancelPrintCurrentOrderIfOverdue(std::chrono::milliseconds maxPrintTime);
    // Reports every queued receipt (the one in print included) failed and stops the loop for good.
    void cancelAllAndStop();

private:
    void run();
    // Waits for the next receipt and marks it in print; false once the thread is stopped.
    bool startNextPrint(std::optional<PrintItem>& item);
    std::chrono::milliseconds now() const;
    void print(const PrintItem& item);
    // Takes the receipt off the queue unless somebody else took it while it printed.
    void endPrint(const PrintItem& item);

    PrintPathIF& paths_;
    const MonotonicClockIF& clock_;

    std::mutex queueMutex_; // guards items_, inPrint_, heartbeat_ and stopped_
    std::condition_variable itemQueued_;
    QList<PrintItem> items_; // arrival order; while inPrint_ is set its receipt may be the first
    std::optional<PrintItem> inPrint_;
    std::chrono::milliseconds heartbeat_ { 0 }; // when the receipt in print began
    bool stopped_ = false;

    std::atomic<bool> finished_ { false };
    std::thread thread_;
};

} // namespace storeops
