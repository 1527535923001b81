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

PrintThread::PrintThread(PrintPathIF& paths, const MonotonicClockIF& clock)
    : paths_(paths)
    , clock_(clock)
{
}

PrintThread::~PrintThread()
{
    cancelAllAndStop();
    if (thread_.joinable())
        thread_.join();
}

void PrintThread::start()
{
    thread_ = std::thread(&PrintThread::run, this);
}

bool PrintThread::pushPrintItem(const PrintItem& item)
{
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (stopped_ || items_.size() >= kCapacity) {
            NormalLog("warning", kLogSource, __LINE__)
                << QStringLiteral("print list refused print item, list size: %1").arg(items_.size());
            return false;
        }
        items_.append(item);
        count = items_.size();
    }
    itemQueued_.notify_one();
    NormalLog("message", kLogSource, __LINE__)
        << QStringLiteral("push print item to order list, list size: %1").arg(count);
    return true;
}

bool PrintThread::cancelPrintCurrentOrderIfOverdue(std::chrono::milliseconds maxPrintTime)
{
    std::shared_ptr<ReceiptCompletion> overdue;
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (!inPrint_ || now() - heartbeat_ <= maxPrintTime || !inPrint_->completion()->claim())
            return false;
        // Claimed under the queue lock, so the print thread, coming back, finds its receipt gone and
        // leaves the next one where it is.
        overdue = inPrint_->completion();
        if (!items_.isEmpty() && items_.first().isSameReceipt(*inPrint_))
            items_.removeFirst();
        count = items_.size();
    }
    NormalLog("function", kLogSource, __LINE__) << "name:\t"
                                                << "storeops::PrintThread::cancelPrintCurrentOrder"
                                                << "\narguments:\t";
    NormalLog("message", kLogSource, __LINE__)
        << QStringLiteral("pop front print item, print list size: %1").arg(count);
    overdue->report(false);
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
        dropped.swap(items_);
    }
    itemQueued_.notify_all();
    for (const PrintItem& item : dropped)
        item.finish(false);
}

void PrintThread::run()
{
    std::optional<PrintItem> item;
    while (startNextPrint(item)) {
        print(*item);
        endPrint(*item);
    }
    finished_ = true;
}

bool PrintThread::startNextPrint(std::optional<PrintItem>& item)
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    itemQueued_.wait(lock, [this] { return stopped_ || !items_.isEmpty(); });
    if (stopped_)
        return false;
    item = items_.first();
    inPrint_ = item;
    heartbeat_ = now();
    return true;
}

std::chrono::milliseconds PrintThread::now() const
{
    return std::chrono::milliseconds(clock_.nowMs());
}

void PrintThread::print(const PrintItem& item)
{
    const toolbox::utility_structs::PrinterInfo& printer = item.printerInfo();
    switch (printer.type()) {
    case PrinterType::Libusb:
        item.finish(paths_.printByLibusb(printer, item.document()));
        break;
    case PrinterType::UsbPrintSupport:
        NormalLog("message", kLogSource, __LINE__) << "print order by usb print support printer";
        item.finish(paths_.printByUsbPrintSupport(printer, item.document()));
        break;
    case PrinterType::Local:
    case PrinterType::Network: {
        // The spooler's watcher reports the job later, on its own thread, when the receipt has long
        // left the queue: it holds the completion, not the item.
        const std::shared_ptr<ReceiptCompletion> completion = item.completion();
        const bool handedOver = paths_.printBySystemPrinter(printer, item.document(),
            [completion](int, const QString&, bool printed) { completion->finish(printed); });
        if (!handedOver)
            item.finish(false);
        break;
    }
    case PrinterType::Unsupported:
        item.finish(false);
        break;
    }
}

void PrintThread::endPrint(const PrintItem& item)
{
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        inPrint_.reset();
        if (items_.isEmpty() || !items_.first().isSameReceipt(item))
            return;
        items_.removeFirst();
        count = items_.size();
    }
    NormalLog("message", kLogSource, __LINE__)
        << QStringLiteral("pop front print item, print list size: %1").arg(count);
}

} // namespace storeops
