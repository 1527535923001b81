#include "profile/steady_clock.h"
#include "support/print_queue_fixture.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using storeops_test::printerRecord;
using storeops_test::PrintQueueFixture;
using storeops_test::TestPrintManager;
using toolbox::utility_enum::PrinterType;

namespace {

// The monitor's own passes are kept out of the way (one an hour); the tests run the passes.
class PrintTimeoutTest : public PrintQueueFixture
{
protected:
    void SetUp() override { start({ 10000ms, 1h }); }
};

TEST_F(PrintTimeoutTest, AHangingPrintFailsOnceItsWriteStoppedAfterTheTimeOutAndTheNextReceiptPrints)
{
    const auto printer = printerRecord(0, "P0", PrinterType::Libusb);
    paths.hold("P0");
    bool writeStoppedFirst = false;
    const std::function<void(bool)> reported = log.callback("hanging");
    manager->printSlot(printer, "hanging", [&](bool printed) {
        writeStoppedFirst = paths.hasFinished("hanging");
        reported(printed);
    });
    queue("next", printer);
    ASSERT_TRUE(paths.waitForStarted("hanging"));

    clock.advance(10000ms);
    manager->checkoutPrinterTimeout();
    EXPECT_TRUE(paths.isPrinting("P0")) << "exactly the time-out is not over it";

    // Passes come once a second, so the first one past the time-out is at most 11 s after the start.
    // It stops the write; the report follows once the path came back, so nothing is sent after it.
    clock.advance(1ms);
    manager->checkoutPrinterTimeout();
    ASSERT_TRUE(log.waitFor("hanging"));
    EXPECT_TRUE(writeStoppedFirst);
    EXPECT_FALSE(log.printed("hanging"));

    // The next receipt began when the stopped one came back: five seconds later it is not late.
    ASSERT_TRUE(paths.waitForStarted("next"));
    clock.advance(5000ms);
    manager->checkoutPrinterTimeout();
    paths.release("P0");
    ASSERT_TRUE(log.waitFor("next"));
    EXPECT_TRUE(log.printed("next"));
    EXPECT_EQ(paths.started("P0"), QStringList({ "hanging", "next" }));
    EXPECT_TRUE(log.reportedTwice().isEmpty());
}

// A USB path tells the write limit of every write its printer takes; the monitor counts the time-out
// from its look that saw that, not from the start of the print.
TEST_F(PrintTimeoutTest, APrinterThatKeepsTakingBytesIsTimedOutOnlyAfterItTookNothing)
{
    for (const PrinterType type : { PrinterType::Libusb, PrinterType::UsbPrintSupport }) {
        const auto printer
            = printerRecord(static_cast<int>(type), QStringLiteral("P%1").arg(static_cast<int>(type)), type);
        const QString receipt = QStringLiteral("long %1").arg(printer.name());
        SCOPED_TRACE(receipt.toStdString());
        paths.hold(printer.name());
        queue(receipt, printer);
        ASSERT_TRUE(paths.waitForStarted(receipt));

        clock.advance(6000ms);
        ASSERT_TRUE(paths.takeBytes(printer.name()));
        manager->checkoutPrinterTimeout();
        clock.advance(6000ms);
        manager->checkoutPrinterTimeout();
        EXPECT_TRUE(paths.isPrinting(printer.name())) << "stopped 6 s after its printer took bytes";
        clock.advance(4000ms);
        manager->checkoutPrinterTimeout();
        EXPECT_TRUE(paths.isPrinting(printer.name())) << "exactly the time-out is not over it";

        clock.advance(1ms);
        manager->checkoutPrinterTimeout();
        ASSERT_TRUE(log.waitFor(receipt));
        EXPECT_TRUE(paths.hasFinished(receipt));
        EXPECT_FALSE(log.printed(receipt));
    }
}

TEST_F(PrintTimeoutTest, APrintAcrossMidnightIsNotCancelled)
{
    clock.set(23h + 59min + 55s);
    const auto printer = printerRecord(0, "P0", PrinterType::UsbPrintSupport);
    paths.hold("P0");
    queue("late", printer);
    ASSERT_TRUE(paths.waitForStarted("late"));

    clock.advance(3s);
    manager->checkoutPrinterTimeout();
    EXPECT_EQ(log.reportCount(), 0);

    paths.release("P0");
    ASSERT_TRUE(log.waitFor("late"));
    EXPECT_TRUE(log.printed("late"));
}

TEST_F(PrintTimeoutTest, ASpoolerHandOverCutByTheTimeOutHandsNothingOverAndFailsOnce)
{
    const auto printer = printerRecord(0, "Alpha", PrinterType::Local);
    paths.hold("Alpha");
    queue("job", printer);
    ASSERT_TRUE(paths.waitForStarted("job"));
    clock.advance(10001ms);
    manager->checkoutPrinterTimeout();
    ASSERT_TRUE(log.waitFor("job"));
    EXPECT_TRUE(paths.hasFinished("job"));
    EXPECT_FALSE(log.printed("job"));

    paths.release("Alpha");
    EXPECT_FALSE(paths.reportSpoolerJob("job", true)) << "no job was left to print later";
    EXPECT_EQ(log.reportCount("job"), 1);
}

// Without the monitor: the print's own write limit ends it at the time-out.
TEST(PrintTimeoutWriteLimitTest, APrintThatHangsIsStoppedAtItsTimeOutAndThenFailed)
{
    storeops_test::FakePrintPath paths;
    storeops::SteadyClock clock;
    storeops_test::ReceiptLog log;
    TestPrintManager manager(paths, clock, { 50ms, 1h });
    const auto printer = printerRecord(0, "P0", PrinterType::UsbPrintSupport);
    paths.hold("P0");
    const std::int64_t began = clock.nowMs();
    manager.printSlot(printer, "hanging", log.callback("hanging"));

    ASSERT_TRUE(log.waitFor("hanging"));
    EXPECT_GE(clock.nowMs() - began, 50);
    EXPECT_TRUE(paths.hasFinished("hanging"));
    EXPECT_FALSE(log.printed("hanging"));
    paths.release("P0");
}

TEST(PrintTimeoutMonitorTest, TheMonitorFailsAHangingPrintOnItsOwn)
{
    storeops_test::FakePrintPath paths;
    storeops::SteadyClock clock;
    storeops_test::ReceiptLog log;
    TestPrintManager manager(paths, clock, { 20ms, 5ms });
    const auto printer = printerRecord(0, "P0", PrinterType::Libusb);
    paths.hold("P0");
    // Taken before the receipt is queued, so never after its print began, however late this thread
    // is scheduled again.
    const std::int64_t began = clock.nowMs();
    manager.printSlot(printer, "hanging", log.callback("hanging"));
    manager.printSlot(printer, "next", log.callback("next"));
    ASSERT_TRUE(paths.waitForStarted("hanging"));

    ASSERT_TRUE(log.waitFor("hanging"));
    EXPECT_GE(clock.nowMs() - began, 20);
    EXPECT_FALSE(log.printed("hanging"));
    paths.release("P0");
    ASSERT_TRUE(log.waitFor("next"));
    EXPECT_TRUE(log.printed("next"));
}

// Cancels race completions and re-keying races printing; every receipt must still report once.
TEST_F(PrintQueueFixture, RacingCancelsNeverReportAReceiptTwice)
{
    start({ 0ms, 1h });
    const QList<toolbox::utility_structs::PrinterInfo> printers = {
        printerRecord(0, "usb", PrinterType::Libusb),
        printerRecord(1, "class", PrinterType::UsbPrintSupport),
        printerRecord(2, "queue", PrinterType::Network),
    };
    std::atomic<bool> queueing { true };
    std::thread canceller([&] {
        while (queueing) {
            clock.advance(1ms);
            manager->checkoutPrinterTimeout();
        }
    });
    std::thread watcher([&] {
        while (queueing)
            paths.reportSpoolerJobs(true);
    });

    constexpr int kReceipts = 600;
    for (int i = 0; i < kReceipts; ++i) {
        queue(QStringLiteral("r%1").arg(i), printers[i % printers.size()]);
        if (i % 100 == 99)
            manager->printerHasChangedSlot({ { 0, 0 }, { 2, 2 } });
    }
    ASSERT_TRUE(log.waitForReports(kReceipts));
    queueing = false;
    canceller.join();
    watcher.join();
    manager.reset();
    paths.reportSpoolerJobs(true);

    EXPECT_EQ(log.reportCount(), kReceipts);
    EXPECT_TRUE(log.reportedTwice().isEmpty()) << log.reportedTwice().join(' ').toStdString();
}

} // namespace
