#include "profile/steady_clock.h"
#include "support/print_queue_fixture.h"

#include <atomic>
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

TEST_F(PrintTimeoutTest, AHangingPrintFailsOnceAfterTheTimeOutAndTheNextReceiptPrints)
{
    const auto printer = printerRecord(0, "P0", PrinterType::Libusb);
    paths.hold("P0");
    queue("hanging", printer);
    queue("next", printer);
    ASSERT_TRUE(paths.waitForStarted("hanging"));

    clock.advance(10000ms);
    manager->checkoutPrinterTimeout();
    EXPECT_EQ(log.reportCount(), 0) << "exactly the time-out is not over it";

    // Passes come once a second, so the first one past the time-out is at most 11 s after the start.
    clock.advance(1ms);
    manager->checkoutPrinterTimeout();
    EXPECT_EQ(log.reportCount("hanging"), 1);
    EXPECT_FALSE(log.printed("hanging"));

    clock.advance(5000ms);
    manager->checkoutPrinterTimeout();
    EXPECT_EQ(log.reportCount(), 1) << "the next receipt has not begun, so it cannot be late";

    // The write comes back: it does not report the receipt again, and the next one is printed.
    paths.release("P0");
    ASSERT_TRUE(log.waitFor("next"));
    EXPECT_TRUE(log.printed("next"));
    EXPECT_EQ(paths.started("P0"), QStringList({ "hanging", "next" }));
    EXPECT_TRUE(paths.waitForFinished("hanging"));
    EXPECT_TRUE(log.reportedTwice().isEmpty());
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

TEST_F(PrintTimeoutTest, ASpoolerHandOverThatHangsFailsOnceAndTheLateJobReportIsIgnored)
{
    const auto printer = printerRecord(0, "Alpha", PrinterType::Local);
    paths.hold("Alpha");
    queue("job", printer);
    ASSERT_TRUE(paths.waitForStarted("job"));
    clock.advance(10001ms);
    manager->checkoutPrinterTimeout();
    EXPECT_EQ(log.reportCount("job"), 1);

    paths.release("Alpha");
    ASSERT_TRUE(paths.waitForFinished("job"));
    ASSERT_TRUE(paths.reportSpoolerJob("job", true));
    EXPECT_EQ(log.reportCount("job"), 1);
    EXPECT_FALSE(log.printed("job"));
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
