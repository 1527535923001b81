// A receipt's way from PrintManager::printOrder to the last byte at a network printer (a loopback
// listener) through a raw queue of the private CUPS server, beside `lp -o raw` sending the same bytes
// to the same queue: 50 runs each, their medians side by side. Then a burst of 60 receipts over three
// printers, which must arrive complete and in each printer's order. Run it under scripts/test.sh's
// services (CUPS_SERVER set); nothing here asserts a time.
#include "storeops/printer/print_manager.h"
#include "storeops/printer/printer.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/raw_print_queue.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QTemporaryFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackPrinter;
using testsupport::RawPrintQueue;

constexpr auto kGuard = 60s;

// A network printer behind a raw queue, kept for every run of a benchmark.
struct QueuedPrinter
{
    LoopbackPrinter listener;
    RawPrintQueue queue { QString::fromLatin1(listener.deviceUri()) };

    toolbox::utility_structs::PrinterInfo record(int id) const
    {
        toolbox::utility_structs::PrinterInfo printer;
        printer.setID(id);
        printer.setName(queue.name());
        printer.setType(toolbox::utility_enum::PrinterType::Network);
        printer.setConnected(true);
        return printer;
    }
};

QByteArray receipt(int number)
{
    QByteArray bytes("\x1b@\x1b\x61\x01");
    bytes += QStringLiteral("青禾桌 订单 #%1\n").arg(number).toUtf8();
    for (int line = 0; line < 40; ++line)
        bytes += QStringLiteral("招牌红烧牛肉面 %1 号    x1    28.50\n").arg(line).toUtf8();
    bytes += QByteArray("\x1dV\x42\x00", 4);
    return bytes;
}

bool skipWithoutCups(benchmark::State& state, const QueuedPrinter& printer)
{
    if (!testsupport::cupsServerMissingReason().isEmpty()) {
        state.SkipWithError("CUPS_SERVER is not set: run under scripts/test.sh's services");
        return true;
    }
    if (!printer.listener.isListening() || !printer.queue.isReady()) {
        state.SkipWithError("no raw queue to a loopback listener");
        return true;
    }
    return false;
}

void printOrderToListener(benchmark::State& state)
{
    static QueuedPrinter printer;
    if (skipWithoutCups(state, printer))
        return;
    const QByteArray bytes = receipt(1);
    const hostos::print::Document document = storeops::Printer::buildDocument(bytes);
    const QByteArray expected(static_cast<const char*>(document.content()), document.contentLength());
    for (auto _ : state) {
        storeops::PrintManager::printOrder(printer.record(1000), bytes, [](bool) {});
        QByteArray arrived;
        if (!printer.listener.waitForDocument(arrived, kGuard) || arrived != expected) {
            state.SkipWithError("the receipt did not arrive whole");
            break;
        }
    }
}

void lpRawToListener(benchmark::State& state)
{
    static QueuedPrinter printer;
    if (skipWithoutCups(state, printer))
        return;
    const hostos::print::Document document = storeops::Printer::buildDocument(receipt(1));
    const QByteArray expected(static_cast<const char*>(document.content()), document.contentLength());
    QTemporaryFile file;
    if (!file.open() || file.write(expected) != expected.size() || !file.flush()) {
        state.SkipWithError("no temporary file");
        return;
    }
    const QStringList arguments { "-d", printer.queue.name(), "-o", "raw", file.fileName() };
    for (auto _ : state) {
        QProcess lp;
        lp.setStandardOutputFile(QProcess::nullDevice());
        lp.start("lp", arguments);
        const bool queued
            = lp.waitForFinished(60000) && lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0;
        QByteArray arrived;
        if (!queued || !printer.listener.waitForDocument(arrived, kGuard) || arrived != expected) {
            state.SkipWithError("lp did not deliver the receipt whole");
            break;
        }
    }
}

// Completions of a burst, counted as they come from the job watcher.
class BurstOutcome
{
public:
    // Shared with the callbacks, so that a late one finds the outcome alive.
    static std::function<void(bool)> callback(const std::shared_ptr<BurstOutcome>& outcome)
    {
        return [outcome](bool printed) {
            std::lock_guard<std::mutex> lock(outcome->mutex_);
            ++outcome->reported_;
            outcome->failed_ += printed ? 0 : 1;
            outcome->changed_.notify_all();
        };
    }
    bool waitForAll(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kGuard, [&] { return reported_ >= count; }) && failed_ == 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int reported_ = 0;
    int failed_ = 0;
};

void burstOverThreePrinters(benchmark::State& state)
{
    constexpr int kPrinters = 3;
    constexpr int kReceipts = 60;
    static std::vector<std::unique_ptr<QueuedPrinter>> printers;
    while (printers.size() < kPrinters)
        printers.push_back(std::make_unique<QueuedPrinter>());
    for (const auto& printer : printers) {
        if (skipWithoutCups(state, *printer))
            return;
    }
    for (auto _ : state) {
        const auto outcome = std::make_shared<BurstOutcome>();
        for (int number = 0; number < kReceipts; ++number) {
            const auto& printer = printers[static_cast<size_t>(number % kPrinters)];
            storeops::PrintManager::printOrder(
                printer->record(2000 + number % kPrinters), receipt(number), BurstOutcome::callback(outcome));
        }
        for (int number = 0; number < kReceipts; ++number) {
            const auto& printer = printers[static_cast<size_t>(number % kPrinters)];
            const hostos::print::Document document = storeops::Printer::buildDocument(receipt(number));
            QByteArray arrived;
            if (!printer->listener.waitForDocument(arrived, kGuard)
                || arrived
                    != QByteArray(static_cast<const char*>(document.content()), document.contentLength())) {
                state.SkipWithError("a receipt was lost or arrived out of its printer's order");
                return;
            }
        }
        if (!outcome->waitForAll(kReceipts))
            state.SkipWithError("not every receipt reported printed");
    }
}

} // namespace

BENCHMARK(printOrderToListener)
    ->Iterations(1)
    ->Repetitions(50)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(lpRawToListener)
    ->Iterations(1)
    ->Repetitions(50)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(burstOverThreePrinters)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
