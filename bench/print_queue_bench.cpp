// A receipt's way from PrintManager::printOrder through a raw queue of the private CUPS server to a network
// printer (a loopback listener), 50 runs each, their medians and 90th percentiles side by side with the
// same bytes sent as a bare libcups job from this program and with `lp -o raw`:
//   printOrderToCompletion  time: printOrder to the completion the page hears; last_byte_ms: to the last byte
//   bareLibcupsJob          time: cupsCreateJob ... cupsFinishDocument to the job's completed state, asked
//                           for every millisecond on one connection; last_byte_ms: to the last byte
//   lpRawToListener         time and last_byte_ms: lp started to the last byte
// Then a burst of 60 receipts over three printers, which must arrive complete and in each printer's order;
// a receipt that did not arrive is named with the answer it got (printed, not printed, or none yet).
// Then a hand-over to a CUPS that hangs right after making the job (a relay that stalls), 5 runs:
//   handOverToAHangingServer  time: printBySystemPrinter with a write limit of 1 s to its return, the
//                             question of what CUPS holds and the cancel's tries included
// Run it under scripts/test.sh's services (CUPS_SERVER set); nothing here asserts a time.
#include "hostos/print/print_servics.h"
#include "receipt_answers.h"
#include "storeops/printer/print_manager.h"
#include "storeops/printer/printer.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/raw_print_queue.h"
#include "testsupport/stalling_cups_relay.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QTemporaryFile>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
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

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// When a receipt's completion came, shared with the callback so that a late one finds it alive.
class Completion
{
public:
    static std::function<void(bool)> callback(const std::shared_ptr<Completion>& completion)
    {
        return [completion](bool printed) {
            std::lock_guard<std::mutex> lock(completion->mutex_);
            completion->at_ = Clock::now();
            completion->printed_ = printed;
            completion->done_ = true;
            completion->changed_.notify_all();
        };
    }
    // The time of a completion that said printed; empty when it said otherwise or did not come.
    bool waitPrinted(Clock::time_point& at)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, kGuard, [this] { return done_; }) || !printed_)
            return false;
        at = at_;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point at_;
    bool printed_ = false;
    bool done_ = false;
};

void printOrderToCompletion(benchmark::State& state)
{
    static QueuedPrinter printer;
    if (skipWithoutCups(state, printer))
        return;
    const QByteArray bytes = benchReceipt(1);
    const QByteArray expected = documentOf(bytes);
    for (auto _ : state) {
        const auto completion = std::make_shared<Completion>();
        const Clock::time_point start = Clock::now();
        storeops::PrintManager::printOrder(printer.record(1000), bytes, Completion::callback(completion));
        QByteArray arrived;
        const bool whole = printer.listener.waitForDocument(arrived, kGuard) && arrived == expected;
        const Clock::time_point lastByte = printer.listener.lastDocumentTime();
        Clock::time_point completed;
        if (!whole || !completion->waitPrinted(completed)) {
            state.SkipWithError("the receipt did not arrive whole and printed");
            break;
        }
        state.SetIterationTime(millisecondsSince(start, completed) / 1000.0);
        state.counters["last_byte_ms"] = millisecondsSince(start, lastByte);
    }
}

// The IPP state of the job, asked on the given connection; 0 when it cannot be had.
int jobStateOf(http_t* http, int jobId)
{
    const QByteArray jobUri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    ipp_t* response = cupsDoRequest(http, request, "/jobs/");
    ipp_attribute_t* attribute = response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr;
    const int jobState = attribute ? ippGetInteger(attribute, 0) : 0;
    ippDelete(response);
    return jobState;
}

void bareLibcupsJob(benchmark::State& state)
{
    static QueuedPrinter printer;
    if (skipWithoutCups(state, printer))
        return;
    const QByteArray expected = documentOf(benchReceipt(1));
    const QByteArray name = printer.queue.name().toUtf8();
    http_t* http
        = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (http == nullptr) {
        state.SkipWithError("no connection to CUPS");
        return;
    }
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int jobId = cupsCreateJob(http, name.constData(), "bare", 0, nullptr);
        const bool sent = jobId > 0
            && cupsStartDocument(http, name.constData(), jobId, "bare", CUPS_FORMAT_RAW, 1)
                == HTTP_STATUS_CONTINUE
            && cupsWriteRequestData(http, expected.constData(), static_cast<size_t>(expected.size()))
                == HTTP_STATUS_CONTINUE
            && cupsFinishDocument(http, name.constData()) <= IPP_STATUS_OK_CONFLICTING;
        int jobState = 0;
        const Clock::time_point bound = start + kGuard;
        while (sent && jobState < IPP_JSTATE_CANCELED && Clock::now() < bound) {
            jobState = jobStateOf(http, jobId);
            if (jobState < IPP_JSTATE_CANCELED)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const Clock::time_point completed = Clock::now();
        QByteArray arrived;
        // The listener noted the last byte when it came; the wait for the document only collects it.
        const bool whole = printer.listener.waitForDocument(arrived, kGuard) && arrived == expected;
        if (jobState != IPP_JSTATE_COMPLETED || !whole) {
            state.SkipWithError("the bare job did not complete with the receipt whole");
            break;
        }
        state.SetIterationTime(millisecondsSince(start, completed) / 1000.0);
        state.counters["last_byte_ms"] = millisecondsSince(start, printer.listener.lastDocumentTime());
    }
    httpClose(http);
}

void lpRawToListener(benchmark::State& state)
{
    static QueuedPrinter printer;
    if (skipWithoutCups(state, printer))
        return;
    const QByteArray expected = documentOf(benchReceipt(1));
    QTemporaryFile file;
    if (!file.open() || file.write(expected) != expected.size() || !file.flush()) {
        state.SkipWithError("no temporary file");
        return;
    }
    const QStringList arguments { "-d", printer.queue.name(), "-o", "raw", file.fileName() };
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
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
        const double lastByte = millisecondsSince(start, printer.listener.lastDocumentTime());
        state.SetIterationTime(lastByte / 1000.0);
        state.counters["last_byte_ms"] = lastByte;
    }
}

// Nearest-rank 90th percentile of the 50 runs.
double percentile90(const std::vector<double>& values)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const size_t rank = static_cast<size_t>(std::ceil(0.9 * static_cast<double>(sorted.size())));
    return sorted.empty() ? 0.0 : sorted[std::max<size_t>(rank, 1) - 1];
}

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
        const auto answers = std::make_shared<ReceiptAnswers>(kReceipts);
        for (int number = 0; number < kReceipts; ++number) {
            const auto& printer = printers[static_cast<size_t>(number % kPrinters)];
            storeops::PrintManager::printOrder(printer->record(2000 + number % kPrinters),
                benchReceipt(number), ReceiptAnswers::callback(answers, number));
        }
        for (int number = 0; number < kReceipts; ++number) {
            const auto& printer = printers[static_cast<size_t>(number % kPrinters)];
            QByteArray arrived;
            if (!printer->listener.waitForDocument(arrived, kGuard)
                || arrived != documentOf(benchReceipt(number))) {
                // A lost receipt answered "not printed" is one the merchant knows to print again.
                answers->waitForAll(kGuard);
                state.SkipWithError(("receipt #" + std::to_string(number)
                    + " did not arrive whole in its printer's order; its answer: "
                    + answers->describe(number))
                                        .c_str());
                return;
            }
        }
        if (!answers->waitForAll(kGuard)) {
            state.SkipWithError("not every receipt was answered");
            return;
        }
        for (int number = 0; number < kReceipts; ++number) {
            if (!answers->of(number).value_or(true)) {
                state.SkipWithError(
                    ("receipt #" + std::to_string(number) + " arrived whole but was answered not printed")
                        .c_str());
                return;
            }
        }
    }
}

void handOverToAHangingServer(benchmark::State& state)
{
    static QueuedPrinter printer;
    if (skipWithoutCups(state, printer))
        return;
    const QByteArray bytes = documentOf(benchReceipt(1));
    for (auto _ : state) {
        // The relay stalls for good once it passed a job id: one per run.
        testsupport::StallingCupsRelay relay(
            qgetenv("CUPS_SERVER"), testsupport::StallingCupsRelay::Stall::Everything);
        if (!relay.isListening()) {
            state.SkipWithError("no relay in front of CUPS");
            break;
        }
        const Clock::time_point start = Clock::now();
        const hostos::print::WriteLimit limit(start + 1s);
        // libcups takes the server per thread: only this thread's hand-over goes through the relay.
        cupsSetServer(relay.path().constData());
        const int jobId = hostos::print::PrintServics::printBySystemPrinter(
            printer.queue.name(), QStringLiteral("bench"),
            hostos::print::Document(bytes.constData(), bytes.size()), [](int, const QString&, bool) {},
            limit);
        const Clock::time_point returned = Clock::now();
        cupsSetServer(nullptr);
        if (jobId != 0) {
            state.SkipWithError("the hand-over did not give up");
            break;
        }
        state.SetIterationTime(millisecondsSince(start, returned) / 1000.0);
    }
}

void sideBySide(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Iterations(1)
        ->Repetitions(50)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("p90", percentile90)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(printOrderToCompletion)->Apply(sideBySide);
BENCHMARK(bareLibcupsJob)->Apply(sideBySide);
BENCHMARK(lpRawToListener)->Apply(sideBySide);
BENCHMARK(burstOverThreePrinters)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(handOverToAHangingServer)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
