#pragma once

#include "hostos/print/write_limit.h"
#include "printer/print_item.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace storeops {

class MonotonicClockIF;
class PrintPathIF;

// The print thread of one printer: prints its receipts one after the other, in arrival order, by the
// path of each receipt's printer record. Each print gets a write limit that ends `printTimeout` after
// the printer last took bytes of it (a path that cannot see that: after the print began): the path
// sends nothing of the receipt after that and comes back, and only then does the thread report the
// receipt (false, unless every byte went before), so a receipt reported failed never prints
// afterwards. The time-out monitor ends a print's limit early when the queue's own clock finds it
// overdue, counting from its look that last saw the printer take bytes; the thread then goes on with
// the next receipt.
// pushPrintItem, cancelPrintCurrentOrderIfOverdue and cancelAllAndStop may be called from any thread;
// they take only the queue lock. The thread's own loop never holds it while it prints.
// A standard thread rather than a QThread: ThreadSanitizer sees its start and its join, so the race
// checks of the queue stay meaningful with an uninstrumented Qt.
class PrintThread
{
public:
    static constexpr int kCapacity = 50;

    PrintThread(PrintPathIF& paths, const MonotonicClockIF& clock, std::chrono::milliseconds printTimeout);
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
    // Ends the write of the receipt in print when its printer took nothing of it for more than
    // `maxPrintTime` (from the print's start, or from the call that last found its write limit's
    // progress changed): its path sends nothing more, and the receipt is reported failed once the path
    // came back. True when it ended one.
    bool cancelPrintCurrentOrderIfOverdue(std::chrono::milliseconds maxPrintTime);
    // Reports every queued receipt failed, ends the write of the one in print (reported once its path
    // came back) and stops the loop for good.
    void cancelAllAndStop();

private:
    struct Print
    {
        PrintItem item;
        std::shared_ptr<hostos::print::WriteLimit> limit;
        bool overdue = false; // the monitor found it late and ended its limit
        std::uint64_t seenProgress = 0; // the limit's progress at the monitor's last look
    };

    void run();
    // Waits for the next receipt and marks it in print; false once the thread is stopped.
    bool startNextPrint(std::optional<Print>& next);
    std::chrono::milliseconds now() const;
    void print(const PrintItem& item, const hostos::print::WriteLimit& limit);
    // Takes the receipt off the queue unless somebody else took it while it printed.
    void endPrint(const PrintItem& item);

    PrintPathIF& paths_;
    const MonotonicClockIF& clock_;
    const std::chrono::milliseconds printTimeout_;

    std::mutex queueMutex_; // guards items_, inPrint_, heartbeat_ and stopped_
    std::condition_variable itemQueued_;
    QList<PrintItem> items_; // arrival order; while inPrint_ is set its receipt may be the first
    std::optional<Print> inPrint_;
    // When the receipt in print began, or when the monitor last saw its printer take bytes.
    std::chrono::milliseconds heartbeat_ { 0 };
    bool stopped_ = false;

    std::atomic<bool> finished_ { false };
    std::thread thread_;
};

} // namespace storeops
