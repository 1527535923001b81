// A busy receipt printer, as in a lunch rush: N receipts through PrintManager::printOrder to one raw queue
// of the private CUPS server, whose loopback printer takes its time for each, either a fixed time a
// receipt (it closes the connection that long after the last byte) or a read rate. The receipts are queued
// 2 ms apart, as the agent takes a page's calls one after another. Each run reports:
//   answered_true, answered_false  receipts of the N answered printed, not printed
//   false_that_printed             receipts answered not printed that reached the printer all the same
//   idle_median_ms, idle_p90_ms    the printer's idle time between the end of one receipt and the start
//                                  of the next (the first byte of a connection after the last one closed)
//   printer_per_min                the printer's own rate: receipts a minute it takes when never idle
//   achieved_per_min               receipts a minute it printed over the burst, first start to last end
//   cpu_ms_per_receipt             the CPU this process (the print queue, its job watcher and the printer)
//                                  spent from the first receipt queued to the last answered, a receipt
// Each burst runs with the host holding `extra` other loopback connections (two entries each in the
// kernel's table of connections), as a busy machine holds them.
// bareCupsBurst is the floor to set the idle time against: the same receipts handed to CUPS at once with
// libcups alone, none held, so that CUPS starts each the moment the one before it ends.
// singleReceipt is one receipt to a printer that takes it at once: printed_ms from the call to the answer
// "printed", last_byte_ms from the call to the printer's last byte.
// longReceipt is one receipt of 75 KB to a printer that reads 3,000 bytes a second through a receipt
// printer's 4 KB input buffer, 25 s in all: it is printing all the while, and is to be answered printed.
// Run it under scripts/test.sh's services (CUPS_SERVER set); nothing here asserts.
#include "receipt_answers.h"
#include "storeops/printer/print_manager.h"
#include "testsupport/held_connections.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/raw_print_queue.h"

#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::LoopbackPrinter;

constexpr auto kQueuedApart = 2ms;

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::max<size_t>(rank, 1) - 1];
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The CPU time this process has spent so far.
double processCpuMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// A network printer's record, for the queue.
toolbox::utility_structs::PrinterInfo recordOf(const testsupport::RawPrintQueue& queue)
{
    toolbox::utility_structs::PrinterInfo record;
    record.setID(3000);
    record.setName(queue.name());
    record.setType(toolbox::utility_enum::PrinterType::Network);
    record.setConnected(true);
    return record;
}

// The printer's idle time between the end of one receipt and the start of the next.
std::vector<double> idleBetween(const std::vector<LoopbackPrinter::Session>& sessions)
{
    std::vector<double> idle;
    for (size_t i = 1; i < sessions.size(); ++i)
        idle.push_back(milliseconds(sessions[i].accepted - sessions[i - 1].closed));
    return idle;
}

// Arguments: receipts, milliseconds a receipt (0: none), bytes a second the printer reads (0: as they come),
// other connections the host holds.
void busyPrinter(benchmark::State& state)
{
    const int receipts = static_cast<int>(state.range(0));
    const std::chrono::milliseconds perReceipt(state.range(1));
    const int readRate = static_cast<int>(state.range(2));
    if (!testsupport::cupsServerMissingReason().isEmpty()) {
        state.SkipWithError("CUPS_SERVER is not set: run under scripts/test.sh's services");
        return;
    }
    const testsupport::HeldConnections others(static_cast<int>(state.range(3)));
    if (!others.isHeld()) {
        state.SkipWithError(others.error().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        LoopbackPrinter printer(LoopbackPrinter::Mode::CloseAfterDelay, perReceipt);
        printer.setReadRate(readRate);
        testsupport::RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
        if (!printer.isListening() || !queue.isReady()) {
            state.SkipWithError("no raw queue to a loopback printer");
            return;
        }
        const toolbox::utility_structs::PrinterInfo record = recordOf(queue);

        const double cpuBefore = processCpuMs();
        const auto answers = std::make_shared<ReceiptAnswers>(receipts);
        for (int number = 0; number < receipts; ++number) {
            storeops::PrintManager::printOrder(
                record, benchReceipt(number), ReceiptAnswers::callback(answers, number));
            std::this_thread::sleep_for(kQueuedApart);
        }
        const auto guard
            = std::chrono::duration_cast<std::chrono::seconds>(receipts * (perReceipt + 3s) + 120s);
        if (!answers->waitForAll(guard)) {
            state.SkipWithError("not every receipt was answered");
            return;
        }
        const double cpuMs = processCpuMs() - cpuBefore;
        // What reached the printer; a receipt cut short counts as one that printed.
        std::this_thread::sleep_for(perReceipt + 1s);
        std::vector<bool> arrived(static_cast<size_t>(receipts), false);
        QByteArray document;
        while (printer.waitForDocument(document, 0ms)) {
            for (int number = 0; number < receipts; ++number) {
                const QByteArray expected = documentOf(benchReceipt(number));
                // Past the receipt's number, so that one receipt's start names it alone.
                if (document.size() > 32 && expected.startsWith(document))
                    arrived[static_cast<size_t>(number)] = true;
            }
        }

        int answeredTrue = 0;
        int falseThatPrinted = 0;
        for (int number = 0; number < receipts; ++number) {
            const bool printed = answers->of(number).value_or(false);
            answeredTrue += printed ? 1 : 0;
            falseThatPrinted += !printed && arrived[static_cast<size_t>(number)] ? 1 : 0;
        }
        const std::vector<LoopbackPrinter::Session> sessions = printer.sessions();
        const std::vector<double> idle = idleBetween(sessions);
        const double printedOver
            = sessions.empty() ? 0.0 : milliseconds(sessions.back().closed - sessions.front().accepted);
        const double ownMs = perReceipt.count()
            + (readRate > 0 ? 1000.0 * documentOf(benchReceipt(0)).size() / readRate : 0.0);

        state.counters["answered_true"] = answeredTrue;
        state.counters["answered_false"] = receipts - answeredTrue;
        state.counters["false_that_printed"] = falseThatPrinted;
        state.counters["idle_median_ms"] = percentile(idle, 0.5);
        state.counters["idle_p90_ms"] = percentile(idle, 0.9);
        state.counters["printer_per_min"] = ownMs > 0 ? 60000.0 / ownMs : 0.0;
        state.counters["achieved_per_min"]
            = printedOver > 0 ? 60000.0 * static_cast<double>(sessions.size()) / printedOver : 0.0;
        state.counters["cpu_ms_per_receipt"] = cpuMs / receipts;
    }
}

// Argument: other connections the host holds.
void singleReceipt(benchmark::State& state)
{
    if (!testsupport::cupsServerMissingReason().isEmpty()) {
        state.SkipWithError("CUPS_SERVER is not set: run under scripts/test.sh's services");
        return;
    }
    const testsupport::HeldConnections others(static_cast<int>(state.range(0)));
    if (!others.isHeld()) {
        state.SkipWithError(others.error().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        LoopbackPrinter printer(LoopbackPrinter::Mode::CloseAtEnd);
        testsupport::RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
        if (!printer.isListening() || !queue.isReady()) {
            state.SkipWithError("no raw queue to a loopback printer");
            return;
        }
        const auto answers = std::make_shared<ReceiptAnswers>(1);
        const Clock::time_point called = Clock::now();
        storeops::PrintManager::printOrder(
            recordOf(queue), benchReceipt(0), ReceiptAnswers::callback(answers, 0));
        if (!answers->waitForAll(60s) || !answers->of(0).value_or(false)) {
            state.SkipWithError("the receipt was not answered printed");
            return;
        }
        state.counters["printed_ms"] = milliseconds(Clock::now() - called);
        state.counters["last_byte_ms"] = milliseconds(printer.lastDocumentTime() - called);
    }
}

// A receipt of about 75 KB, told apart by its number.
QByteArray longReceipt(int number)
{
    QByteArray bytes = benchReceipt(number);
    while (bytes.size() < 75000)
        bytes.insert(bytes.size() - 4, benchReceipt(number).mid(5, 1700));
    return bytes;
}

// Argument: other connections the host holds.
void longReceiptToASlowPrinter(benchmark::State& state)
{
    if (!testsupport::cupsServerMissingReason().isEmpty()) {
        state.SkipWithError("CUPS_SERVER is not set: run under scripts/test.sh's services");
        return;
    }
    const testsupport::HeldConnections others(static_cast<int>(state.range(0)));
    if (!others.isHeld()) {
        state.SkipWithError(others.error().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        LoopbackPrinter printer(LoopbackPrinter::Mode::CloseAtEnd);
        printer.setReadRate(3000);
        testsupport::RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
        if (!printer.isListening() || !printer.setInputBuffer(4096) || !queue.isReady()) {
            state.SkipWithError("no raw queue to a loopback printer");
            return;
        }
        const double cpuBefore = processCpuMs();
        const auto answers = std::make_shared<ReceiptAnswers>(1);
        const Clock::time_point called = Clock::now();
        storeops::PrintManager::printOrder(
            recordOf(queue), longReceipt(0), ReceiptAnswers::callback(answers, 0));
        if (!answers->waitForAll(120s)) {
            state.SkipWithError("the receipt was not answered");
            return;
        }
        state.counters["answered_true"] = answers->of(0).value_or(false) ? 1 : 0;
        state.counters["answered_ms"] = milliseconds(Clock::now() - called);
        state.counters["last_byte_ms"] = milliseconds(printer.lastDocumentTime() - called);
        state.counters["cpu_ms"] = processCpuMs() - cpuBefore;
    }
}

// Arguments: receipts, milliseconds a receipt.
void bareCupsBurst(benchmark::State& state)
{
    const int receipts = static_cast<int>(state.range(0));
    const std::chrono::milliseconds perReceipt(state.range(1));
    if (!testsupport::cupsServerMissingReason().isEmpty()) {
        state.SkipWithError("CUPS_SERVER is not set: run under scripts/test.sh's services");
        return;
    }
    for (auto _ : state) {
        LoopbackPrinter printer(LoopbackPrinter::Mode::CloseAfterDelay, perReceipt);
        testsupport::RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
        http_t* http
            = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
        if (!printer.isListening() || !queue.isReady() || http == nullptr) {
            httpClose(http);
            state.SkipWithError("no raw queue to a loopback printer");
            return;
        }
        const QByteArray name = queue.name().toUtf8();
        int handedOver = 0;
        for (int number = 0; number < receipts; ++number) {
            const QByteArray document = documentOf(benchReceipt(number));
            const int jobId = cupsCreateJob(http, name.constData(), "bare", 0, nullptr);
            handedOver += jobId > 0
                    && cupsStartDocument(http, name.constData(), jobId, "bare", CUPS_FORMAT_RAW, 1)
                        == HTTP_STATUS_CONTINUE
                    && cupsWriteRequestData(http, document.constData(), static_cast<size_t>(document.size()))
                        == HTTP_STATUS_CONTINUE
                    && cupsFinishDocument(http, name.constData()) <= IPP_STATUS_OK_CONFLICTING
                ? 1
                : 0;
        }
        httpClose(http);
        const Clock::time_point bound = Clock::now() + receipts * (perReceipt + 3s) + 120s;
        while (printer.sessions().size() < static_cast<size_t>(handedOver) && Clock::now() < bound)
            std::this_thread::sleep_for(perReceipt / 2 + 10ms);
        // The last receipt's session closes its delay after its bytes.
        std::this_thread::sleep_for(perReceipt + 1s);
        const std::vector<LoopbackPrinter::Session> sessions = printer.sessions();
        if (sessions.size() < static_cast<size_t>(receipts)) {
            state.SkipWithError("CUPS did not print every receipt");
            return;
        }
        const std::vector<double> idle = idleBetween(sessions);
        state.counters["idle_median_ms"] = percentile(idle, 0.5);
        state.counters["idle_p90_ms"] = percentile(idle, 0.9);
    }
}

} // namespace

BENCHMARK(bareCupsBurst)
    ->ArgNames({ "receipts", "ms_each" })
    ->Args({ 10, 750 })
    ->Args({ 30, 750 })
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(busyPrinter)
    ->ArgNames({ "receipts", "ms_each", "bytes_per_s", "extra" })
    ->Args({ 10, 3000, 0, 0 })
    ->Args({ 30, 3000, 0, 0 })
    ->Args({ 60, 3000, 0, 0 })
    ->Args({ 10, 750, 0, 0 })
    ->Args({ 30, 750, 0, 0 })
    ->Args({ 60, 750, 0, 0 })
    ->Args({ 30, 0, 2048, 0 })
    ->Args({ 30, 1000, 0, 0 })
    ->Args({ 10, 3000, 0, 10000 })
    ->Args({ 30, 750, 0, 10000 })
    ->Args({ 30, 1000, 0, 10000 })
    ->Args({ 30, 0, 2048, 10000 })
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(singleReceipt)
    ->ArgNames({ "extra" })
    ->Arg(0)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(15)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(longReceiptToASlowPrinter)
    ->ArgNames({ "extra" })
    ->Arg(0)
    ->Arg(10000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
