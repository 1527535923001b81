/*
 * Implements the fake print paths. Every path funnels into print, which records the receipt (the
 * document's bytes read as UTF-8) against its printer and thread, then waits while the printer is
 * held and the write limit is not over. One mutex guards every map, and changed_ wakes both held
 * prints and test-side waits whenever a print starts, finishes or is released. A successful
 * spooler print leaves its completion in spoolerJobs_ until the test reports it; the callback then
 * runs outside the lock.
 */
#include "support/fake_print_path.h"

namespace storeops_test {

namespace {

// Upper bound for waitForStarted and waitForFinished, so a print that never comes fails the test
// rather than hanging it.
constexpr std::chrono::seconds kGuard { 60 };
// How often a held print looks at its write limit, which nothing signals.
constexpr std::chrono::milliseconds kLimitCheck { 2 };

// A receipt is named by its text, so tests give each document distinct text to tell prints apart.
QString receiptOf(const hostos::print::Document& document)
{
    return QString::fromUtf8(static_cast<const char*>(document.content()), document.contentLength());
}

} // namespace

hostos::print::Document FakePrintPath::buildDocument(const QByteArray& bytes)
{
    return hostos::print::Document(bytes.constData(), bytes.size());
}

// The USB paths pass no completion, so their prints never leave a spooler job.
bool FakePrintPath::printByLibusb(const toolbox::utility_structs::PrinterInfo& printer,
    const hostos::print::Document& document, const hostos::print::WriteLimit& limit)
{
    return print(printer, document, limit, nullptr);
}

bool FakePrintPath::printByUsbPrintSupport(const toolbox::utility_structs::PrinterInfo& printer,
    const hostos::print::Document& document, const hostos::print::WriteLimit& limit)
{
    return print(printer, document, limit, nullptr);
}

bool FakePrintPath::printBySystemPrinter(const toolbox::utility_structs::PrinterInfo& printer,
    const hostos::print::Document& document, const hostos::print::WriteLimit& limit,
    const SpoolerCompletion& completion)
{
    // Passes a pointer, and print copies the completion only when the print succeeds.
    return print(printer, document, limit, &completion);
}

void FakePrintPath::hold(const QString& printer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    held_.insert(printer);
}

void FakePrintPath::release(const QString& printer)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.remove(printer);
    }
    // The notify follows the unlock so a woken print can take the mutex at once. Each held print
    // rechecks held_ for its own printer.
    changed_.notify_all();
}

void FakePrintPath::releaseAll()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.clear();
    }
    changed_.notify_all();
}

// inPrint_ has a printer only while its print waits in the hold loop. Insert and remove otherwise
// happen under one continuous lock, so the answer is false unless a print is actually held.
bool FakePrintPath::takeBytes(const QString& printer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const hostos::print::WriteLimit* limit = inPrint_.value(printer);
    if (limit == nullptr)
        return false;
    limit->tookBytes();
    return true;
}

bool FakePrintPath::isPrinting(const QString& printer) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const hostos::print::WriteLimit* limit = inPrint_.value(printer);
    // A held print whose limit just ran out counts as not printing here, before its own loop
    // notices.
    return limit != nullptr && !limit->isOver();
}

void FakePrintPath::setResult(const QString& printer, bool printed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    results_.insert(printer, printed);
}

bool FakePrintPath::waitForStarted(const QString& receipt)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns false only if kGuard passes without the receipt appearing in threads_, which print
    // fills as it starts.
    return changed_.wait_for(lock, kGuard, [&] { return threads_.contains(receipt); });
}

bool FakePrintPath::waitForFinished(const QString& receipt)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGuard, [&] { return finished_.contains(receipt); });
}

bool FakePrintPath::hasFinished(const QString& receipt) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_.contains(receipt);
}

QStringList FakePrintPath::started(const QString& printer) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return started_.value(printer);
}

std::thread::id FakePrintPath::printThreadOf(const QString& receipt) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.value(receipt);
}

// The completion is taken out under the lock and run after the lock is released, so a completion
// that calls back into this object cannot block on the non-recursive mutex. A second report for
// the same receipt finds nothing and returns false.
bool FakePrintPath::reportSpoolerJob(const QString& receipt, bool printed)
{
    SpoolerCompletion completion;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        completion = spoolerJobs_.take(receipt);
    }
    if (!completion)
        return false;
    completion(1, receipt, printed);
    return true;
}

// Swapping the whole map out means jobs handed over while the callbacks run wait for a later
// report. The count returned covers only the swapped jobs.
int FakePrintPath::reportSpoolerJobs(bool printed)
{
    QMap<QString, SpoolerCompletion> jobs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs.swap(spoolerJobs_);
    }
    for (auto it = jobs.cbegin(); it != jobs.cend(); ++it)
        it.value()(1, it.key(), printed);
    return jobs.size();
}

bool FakePrintPath::print(const toolbox::utility_structs::PrinterInfo& printer,
    const hostos::print::Document& document, const hostos::print::WriteLimit& limit,
    const SpoolerCompletion* spoolerCompletion)
{
    const QString receipt = receiptOf(document);
    std::unique_lock<std::mutex> lock(mutex_);
    // threads_ and finished_ are keyed by receipt text, so a second print of the same text
    // overwrites the thread and already counts as finished.
    started_[printer.name()].append(receipt);
    threads_.insert(receipt, std::this_thread::get_id());
    // Wakes waitForStarted.
    changed_.notify_all();
    inPrint_.insert(printer.name(), &limit);
    // A limit running out signals nothing, so the loop wakes every kLimitCheck to recheck isOver.
    // release wakes it sooner.
    while (held_.contains(printer.name()) && !limit.isOver())
        changed_.wait_for(lock, kLimitCheck);
    // Removed before the result is decided, so takeBytes and isPrinting stop seeing this print at
    // once.
    inPrint_.remove(printer.name());
    // A print whose limit is over sends nothing more: it did not print, and nothing is handed over.
    const bool printed = !limit.isOver() && results_.value(printer.name(), true);
    // The job is handed over before the print counts as finished, so a test that saw it finish can
    // report it.
    if (printed && spoolerCompletion)
        spoolerJobs_.insert(receipt, *spoolerCompletion);
    // Wakes waitForFinished, after any spooler job has been stored.
    finished_.insert(receipt);
    changed_.notify_all();
    return printed;
}

} // namespace storeops_test
