/*
 * Each callback records, under one mutex, the report count and first outcome for its receipt and
 * the overall total, then wakes every waiter. The waits give up after 60 seconds and return
 * whether their condition held by then.
 */
#include "support/receipt_log.h"

#include <QStringList>

namespace storeops_test {

namespace {

constexpr std::chrono::seconds kGuard { 60 };

} // namespace

// The callback keeps `this`, so the log must outlive every callback it hands out.
std::function<void(bool)> ReceiptLog::callback(const QString& receipt)
{
    // Notifies under the lock: a waiter that sees the report may end the log as soon as it returns.
    return [this, receipt](bool printed) {
        std::lock_guard<std::mutex> lock(mutex_);
        Reports& reports = reports_[receipt];
        // Only the first call sets firstPrinted; later calls only count, which is how
        // reportedTwice sees repeats.
        if (reports.count++ == 0)
            reports.firstPrinted = printed;
        ++total_;
        reported_.notify_all();
    };
}

bool ReceiptLog::waitFor(const QString& receipt)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // value() reads a default with count 0 for an unknown receipt without inserting it.
    return reported_.wait_for(lock, kGuard, [&] { return reports_.value(receipt).count > 0; });
}

bool ReceiptLog::waitForReports(int count)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return reported_.wait_for(lock, kGuard, [&] { return total_ >= count; });
}

int ReceiptLog::reportCount(const QString& receipt) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_.value(receipt).count;
}

int ReceiptLog::reportCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
}

bool ReceiptLog::printed(const QString& receipt) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_.value(receipt).firstPrinted;
}

QStringList ReceiptLog::reportedTwice() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList twice;
    for (auto it = reports_.cbegin(); it != reports_.cend(); ++it) {
        if (it.value().count > 1)
            twice.append(it.key());
    }
    return twice;
}

} // namespace storeops_test
