/*
 * Collects print-callback reports from any thread, so a test can wait for a number of them within
 * a bound and then read them all. Also builds a receipt-sized byte buffer to print.
 */
#pragma once

#include "hostos/print/print_servics.h"
#include "testsupport/hang_bound.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// Outcomes reported through a print callback; shared so that a late callback finds it alive.
class Outcomes
{
public:
    hostos::print::PrintServics::PrintCallback callback(const std::shared_ptr<Outcomes>& self)
    {
        // Each copy of the callback holds a share of the object, so the object stays alive until
        // the last callback is destroyed.
        return [self](int jobId, const QString& printerName, bool printed) {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->reports_.push_back({ jobId, printerName, printed });
            self->changed_.notify_all();
        };
    }
    bool waitForFirst() { return waitFor(1); }
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // False when fewer than count reports arrived within kHangBound; the predicate also counts
        // reports that came in before the wait began.
        return changed_.wait_for(lock, testsupport::kHangBound, [&] { return reports_.size() >= count; });
    }
    struct Report
    {
        int jobId;
        QString printerName;
        bool printed;
    };
    std::vector<Report> all()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

// A receipt's bytes: printer commands, every byte value and UTF-8 text.
inline QByteArray escPosReceipt()
{
    QByteArray bytes("\x1b@\x1b\x61\x01Table 7\n\x1d\x56\x42\x00", 18);
    // Every value from 0 to 255, once each, in order.
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes + QByteArray("\xe9\x9d\x92\xe7\xa6\xbe\xe6\xa1\x8c\n");
}
