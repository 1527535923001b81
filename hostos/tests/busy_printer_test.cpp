#include "platform/cups_spooler.h"
#include "print/print_job_watcher.h"
#include "support/own_cups_server.h"
#include "support/print_outcomes.h"
#include "testsupport/cups_test.h"
#include "testsupport/hang_bound.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/raw_print_queue.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using hostos::print::HandedOverJob;
using hostos::print::PrintJobWatcher;
using testsupport::LoopbackPrinter;
using testsupport::RawPrintQueue;
using namespace std::chrono_literals;

namespace {

constexpr auto kGuard = testsupport::kHangBound;

class SystemTimeClock : public hostos::print::SteadyClockIF
{
public:
    std::chrono::milliseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

// Receipts handed to a raw queue, as the agent's print thread hands them over, and followed by a job
// watcher whose time-out is a few seconds: a line of receipts takes several time-outs to print. On a CUPS
// server of the test's own, so that the other tests' jobs and load on the shared one do not count.
class BusyPrinterTest : public testsupport::CupsTest
{
protected:
    void TearDown() override
    {
        watcher.stop();
        queue.reset();
    }

    bool startQueue(LoopbackPrinter& printer)
    {
        if (!ownCups.daemon().isRunning())
            return false;
        queue = std::make_unique<RawPrintQueue>(QString::fromLatin1(printer.deviceUri()));
        watcher.start();
        return printer.isListening() && queue->isReady();
    }

    static QByteArray receipt(int number)
    {
        return QByteArray("\x1b@Order #") + QByteArray::number(number) + '\n' + escPosReceipt();
    }

    HandedOverJob print(int number)
    {
        const QByteArray bytes = receipt(number);
        const HandedOverJob job
            = spooler.submitRawJob(queue->name(), QStringLiteral("青禾桌"), bytes.constData(), bytes.size());
        watcher.addJob(job, outcomes->callback(outcomes));
        return job;
    }

    // CUPS's state of the job once it ended it; 0 when it did not within the guard.
    static int endedJobState(int jobId)
    {
        hostos::platform::CupsSpooler asker;
        const auto guard = std::chrono::steady_clock::now() + kGuard;
        while (std::chrono::steady_clock::now() < guard) {
            const int state = asker.queryJobState(jobId);
            if (state >= IPP_JSTATE_CANCELED)
                return state;
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }

    OwnCupsServer ownCups;
    hostos::platform::CupsSpooler spooler;
    SystemTimeClock clock;
    PrintJobWatcher watcher { spooler, clock, PrintJobWatcher::Timing { 5ms, 100ms, 5000ms, 2000ms } };
    std::unique_ptr<RawPrintQueue> queue;
    std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
};

// A printer that takes its time for every receipt, the whole line several time-outs long: every receipt
// prints, whole and in its order, and each is answered printed.
TEST_F(BusyPrinterTest, EveryReceiptOfALongLinePrintsInOrderAndIsAnsweredPrinted)
{
    constexpr int kReceipts = 40;
    LoopbackPrinter printer(LoopbackPrinter::Mode::CloseAfterDelay, 250ms);
    ASSERT_TRUE(startQueue(printer)) << (queue ? queue->error() : ownCups.daemon().error()).toStdString();
    for (int number = 0; number < kReceipts; ++number)
        ASSERT_GT(print(number).jobId, 0);

    ASSERT_TRUE(outcomes->waitFor(kReceipts));
    for (const Outcomes::Report& report : outcomes->all())
        EXPECT_TRUE(report.printed) << "job " << report.jobId;
    for (int number = 0; number < kReceipts; ++number) {
        QByteArray arrived;
        ASSERT_TRUE(printer.waitForDocument(arrived, kGuard)) << number;
        EXPECT_EQ(arrived, receipt(number));
    }
}

// A printer that never finishes the receipt in print: that one and every one behind it are answered not
// printed, and none behind it starts, not even the one CUPS was to start the moment the first ended.
TEST_F(BusyPrinterTest, APrinterThatStopsAnswersTheOneInPrintAndEveryOneBehindIt)
{
    LoopbackPrinter printer(LoopbackPrinter::Mode::KeepOpen);
    ASSERT_TRUE(startQueue(printer)) << (queue ? queue->error() : ownCups.daemon().error()).toStdString();
    std::vector<int> jobs;
    for (int number = 0; number < 4; ++number)
        jobs.push_back(print(number).jobId);

    ASSERT_TRUE(outcomes->waitFor(jobs.size()));
    for (const Outcomes::Report& report : outcomes->all())
        EXPECT_FALSE(report.printed) << "job " << report.jobId;
    for (const int jobId : jobs)
        EXPECT_EQ(endedJobState(jobId), IPP_JSTATE_CANCELED) << "job " << jobId;
    EXPECT_LE(printer.connectionCount(), 1) << "a receipt behind the stopped one started";
}

} // namespace
