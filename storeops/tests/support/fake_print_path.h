#pragma once

#include "printer/print_path_if.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace storeops_test {

// Print paths that print nothing: a receipt is its document's text, a printer its record's name.
// A printer can be held, like a write that hangs, until the test releases it (a latch) or the print's
// write limit is over; a print whose limit is over when it would end fails, as a real path that gives
// up. The spooler path keeps each job's completion for the test to report as the spooler's watcher
// would.
class FakePrintPath : public storeops::PrintPathIF
{
public:
    hostos::print::Document buildDocument(const QByteArray& bytes) override;
    bool printByLibusb(const toolbox::utility_structs::PrinterInfo& printer,
        const hostos::print::Document& document, const hostos::print::WriteLimit& limit) override;
    bool printByUsbPrintSupport(const toolbox::utility_structs::PrinterInfo& printer,
        const hostos::print::Document& document, const hostos::print::WriteLimit& limit) override;
    bool printBySystemPrinter(const toolbox::utility_structs::PrinterInfo& printer,
        const hostos::print::Document& document, const hostos::print::WriteLimit& limit,
        const SpoolerCompletion& completion) override;

    // Prints on the printer wait after they started until it is released.
    void hold(const QString& printer);
    void release(const QString& printer);
    void releaseAll();
    // The printer takes bytes of the receipt it holds in print, as a USB path tells its write limit;
    // false when it holds none.
    bool takeBytes(const QString& printer);
    // Whether the printer holds a print whose write limit is not over, which the test can see at once
    // (the print itself notices in a moment).
    bool isPrinting(const QString& printer) const;
    // What the paths answer for the printer; true unless set.
    void setResult(const QString& printer, bool printed);

    bool waitForStarted(const QString& receipt);
    // Once a spooler receipt has finished, its job has been handed over.
    bool waitForFinished(const QString& receipt);
    // Whether the print has come back from the path (false: it is still in print or never started).
    bool hasFinished(const QString& receipt) const;
    // Receipts whose print began on the printer, in order.
    QStringList started(const QString& printer) const;
    // The print thread that printed the receipt; a default id when it did not start.
    std::thread::id printThreadOf(const QString& receipt) const;

    // Reports a spooler job handed over earlier; false when there is none for the receipt.
    bool reportSpoolerJob(const QString& receipt, bool printed);
    // Reports every spooler job handed over so far; how many there were.
    int reportSpoolerJobs(bool printed);

private:
    // Keeps the spooler's completion of a job that was handed over, when there is one.
    bool print(const toolbox::utility_structs::PrinterInfo& printer, const hostos::print::Document& document,
        const hostos::print::WriteLimit& limit, const SpoolerCompletion* spoolerCompletion);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QSet<QString> held_;
    QMap<QString, bool> results_;
    QMap<QString, QStringList> started_;
    QMap<QString, std::thread::id> threads_;
    QMap<QString, const hostos::print::WriteLimit*> inPrint_; // by printer, while held
    QSet<QString> finished_;
    QMap<QString, SpoolerCompletion> spoolerJobs_;
};

} // namespace storeops_test
