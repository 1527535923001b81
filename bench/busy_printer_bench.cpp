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
// Run it under scripts/test.sh's services (CUPS_SERVER set); nothing here asserts.
#include "receipt_answers.h"
#include "storeops/printer/print_manager.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/raw_print_queue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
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

// Arguments: receipts, milliseconds a receipt (0: none), bytes a second the printer reads (0: as they come).
void busyPrinter(benchmark::State& state)
{
    const int receipts = static_cast<int>(state.range(0));
    const std::chrono::milliseconds perReceipt(state.range(1));
    const int readRate = static_cast<int>(state.range(2));
    if (!testsupport::cupsServerMissingReason().isEmpty()) {
        state.SkipWithError("CUPS_SERVER is not set: run under scripts/test.sh's services");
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
        toolbox::utility_structs::PrinterInfo record;
        record.setID(3000);
        record.setName(queue.name());
        record.setType(toolbox::utility_enum::PrinterType::Network);
        record.setConnected(true);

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
        std::vector<double> idle;
        for (size_t i = 1; i < sessions.size(); ++i)
            idle.push_back(milliseconds(sessions[i].accepted - sessions[i - 1].closed));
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
    }
}

} // namespace

BENCHMARK(busyPrinter)
    ->ArgNames({ "receipts", "ms_each", "bytes_per_s" })
    ->Args({ 10, 3000, 0 })
    ->Args({ 30, 3000, 0 })
    ->Args({ 60, 3000, 0 })
    ->Args({ 10, 750, 0 })
    ->Args({ 30, 750, 0 })
    ->Args({ 60, 750, 0 })
    ->Args({ 30, 0, 2048 })
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
