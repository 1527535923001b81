#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace storeops_test {

// Collects the completion callbacks of receipts named by the test, counting every call, so that a
// second report of the same receipt shows. Callbacks may come from any thread.
class ReceiptLog
{
public:
    std::function<void(bool)> callback(const QString& receipt);

    // Waits until `receipt` has been reported; false when it was not within a generous guard time.
    bool waitFor(const QString& receipt);
    // Waits until `count` reports arrived in all.
    bool waitForReports(int count);

    int reportCount(const QString& receipt) const;
    int reportCount() const;
    // The first report of the receipt; false when there was none.
    bool printed(const QString& receipt) const;
    // Receipts reported more than once.
    QStringList reportedTwice() const;

private:
    struct Reports
    {
        int count = 0;
        bool firstPrinted = false;
    };

    mutable std::mutex mutex_;
    std::condition_variable reported_;
    QMap<QString, Reports> reports_;
    int total_ = 0;
};

} // namespace storeops_test
