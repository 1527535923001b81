/*
 * Implements the per-printer print loop. Callers queue receipts under queueMutex_, and run() takes
 * the first one, prints it without the lock, then pops it. While a receipt prints, inPrint_ pairs
 * it with a write limit that the monitor's overdue check and cancelAllAndStop can end from other
 * threads. The path then stops sending and returns, and the loop reports the receipt. The receipt
 * stays first in items_ throughout its print, so cancelAllAndStop has to leave it out of what it
 * fails, and endPrint has to check that it is still first before popping.
 */
#include "printer/print_thread.h"

#include "printer/print_path_if.h"
#include "storeops/monotonic_clock_if.h"
#include "toolbox/log/normal_log.h"

namespace storeops {

using toolbox::log::NormalLog;
using toolbox::utility_enum::PrinterType;

namespace {

const QString kLogSource = QStringLiteral("src/printer/print_manager");

} // namespace

PrintThread::PrintThread(
    PrintPathIF& paths, const MonotonicClockIF& clock, std::chrono::milliseconds printTimeout)
    : paths_(paths)
    , clock_(clock)
    , printTimeout_(printTimeout)
{
}

PrintThread::~PrintThread()
{
    // Stopping first wakes the loop's wait; the join then waits for any print in flight to come
    // back.
    cancelAllAndStop();
    if (thread_.joinable())
        thread_.join();
}

void PrintThread::start()
{
    // The thread is started outside the constructor, so every member is set before run reads it.
    thread_ = std::thread(&PrintThread::run, this);
}

bool PrintThread::pushPrintItem(const PrintItem& item)
{
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // The receipt in print still counts toward kCapacity, because it stays first in items_
        // until endPrint.
        if (stopped_ || items_.size() >= kCapacity) {
            NormalLog("warning", kLogSource, __LINE__)
                << QStringLiteral("print list refused print item, list size: %1").arg(items_.size());
            return false;
        }
        items_.append(item);
        count = items_.size();
    }
    // The loop is notified after the lock is released, so it does not wake only to block on the
    // mutex.
    itemQueued_.notify_one();
    NormalLog("message", kLogSource, __LINE__)
        << QStringLiteral("push print item to order list, list size: %1").arg(count);
    return true;
}

bool PrintThread::cancelPrintCurrentOrderIfOverdue(std::chrono::milliseconds maxPrintTime)
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // A print already found overdue is skipped, so its limit is ended and logged once.
        if (!inPrint_ || inPrint_->overdue)
            return false;
        // Suppose maxPrintTime is 5 s and the monitor looks each second. A print whose progress
        // stays at 0 is ended at the first look more than 5 s after its start, while any look that
        // sees the progress change restarts that count.
        const std::uint64_t progress = inPrint_->limit->progress();
        if (progress != inPrint_->seenProgress) {
            // The printer took bytes since the last look: its time runs from this look, never sooner
            // than the write limit's own, which runs from the bytes taken.
            inPrint_->seenProgress = progress;
            heartbeat_ = now();
        }
        // The comparison uses <=, so a print exactly maxPrintTime since its heartbeat is still in
        // time.
        if (now() - heartbeat_ <= maxPrintTime)
            return false;
        inPrint_->overdue = true;
        // The print thread reports the receipt when its path comes back, after its last byte.
        inPrint_->limit->end();
    }
    NormalLog("function", kLogSource, __LINE__) << "name:\t"
                                                << "storeops::PrintThread::cancelPrintCurrentOrder"
                                                << "\narguments:\t";
    return true;
}

void PrintThread::cancelAllAndStop()
{
    NormalLog("function", kLogSource, __LINE__) << "name:\t"
                                                << "storeops::PrintThread::cancelAllAndStop"
                                                << "\narguments:\t";
    QList<PrintItem> dropped;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopped_ = true;
        // Swapping under the lock empties the queue in one step, so pushPrintItem and the loop see
        // either the whole queue or none of it.
        dropped.swap(items_);
        if (inPrint_) {
            inPrint_->limit->end();
            // Only the first queued item can be the one in print. It is left out so the print
            // thread reports it with the path's result once the path returns.
            if (!dropped.isEmpty() && dropped.first().isSameReceipt(inPrint_->item))
                dropped.removeFirst();
        }
    }
    itemQueued_.notify_all();
    // The dropped receipts are failed outside the lock, so their callbacks never run while
    // queueMutex_ is held.
    for (const PrintItem& item : dropped)
        item.finish(false);
}

void PrintThread::run()
{
    std::optional<Print> next;
    while (startNextPrint(next)) {
        print(next->item, *next->limit);
        endPrint(next->item);
    }
    // This is set only after the last print has come back from its path, so the manager's retired
    // list frees the thread without waiting on a path.
    finished_ = true;
}

bool PrintThread::startNextPrint(std::optional<Print>& next)
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    // The predicate covers spurious wakeups, and a stop wins over receipts still queued.
    itemQueued_.wait(lock, [this] { return stopped_ || !items_.isEmpty(); });
    if (stopped_)
        return false;
    // The item is copied, not popped, so it keeps its capacity slot and cancelAllAndStop can
    // recognise it. Each print gets a fresh limit.
    next = Print { items_.first(), std::make_shared<hostos::print::WriteLimit>(printTimeout_) };
    // inPrint_ shares the limit and the completion with next, so the monitor ends the very limit
    // that the path is reading.
    inPrint_ = next;
    // The heartbeat restarts for each print, so time spent waiting in the queue never counts
    // toward overdue.
    heartbeat_ = now();
    return true;
}

std::chrono::milliseconds PrintThread::now() const
{
    return std::chrono::milliseconds(clock_.nowMs());
}

void PrintThread::print(const PrintItem& item, const hostos::print::WriteLimit& limit)
{
    const toolbox::utility_structs::PrinterInfo& printer = item.printerInfo();
    switch (printer.type()) {
    case PrinterType::Libusb:
        // The path returns after its last byte or once the limit has ended, and its result is the
        // receipt's report.
        item.finish(paths_.printByLibusb(printer, item.document(), limit));
        break;
    case PrinterType::UsbPrintSupport:
        NormalLog("message", kLogSource, __LINE__) << "print order by usb print support printer";
        item.finish(paths_.printByUsbPrintSupport(printer, item.document(), limit));
        break;
    case PrinterType::Local:
    case PrinterType::Network: {
        // The spooler's watcher reports the job later, on its own thread, when the receipt has long
        // left the queue: it holds the completion, not the item.
        const std::shared_ptr<ReceiptCompletion> completion = item.completion();
        const bool handedOver = paths_.printBySystemPrinter(printer, item.document(), limit,
            [completion](int, const QString&, bool printed) { completion->finish(printed); });
        // A queue that refused the job at once will never call the completion, so the thread fails
        // the receipt here.
        if (!handedOver)
            item.finish(false);
        break;
    }
    case PrinterType::Unsupported:
        // printSlot already rejects these records, but the switch still covers the case so such a
        // receipt is reported and does not wait.
        item.finish(false);
        break;
    }
}

void PrintThread::endPrint(const PrintItem& item)
{
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // inPrint_ is cleared first, so the monitor stops judging a print that has already come
        // back.
        inPrint_.reset();
        // If cancelAllAndStop swapped the queue away during the print, the first item, if there is
        // one, is a later receipt and must stay queued.
        if (items_.isEmpty() || !items_.first().isSameReceipt(item))
            return;
        items_.removeFirst();
        count = items_.size();
    }
    NormalLog("message", kLogSource, __LINE__)
        << QStringLiteral("pop front print item, print list size: %1").arg(count);
}

} // namespace storeops
