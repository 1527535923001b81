/*
 * Tests the per-printer print queue through PrintQueueFixture, where receipts are queued for
 * printer records. A fake set of print paths records which receipts start, on which thread, and in
 * what order, and can hold, release or set their results. A receipt log counts each report. The
 * tests cover arrival order, one thread per printer id that later receipts reuse, isolation
 * between printers, outcomes by printer type, the fifty-receipt limit, moving threads when ids
 * change, and shutdown.
 */
#include "support/print_queue_fixture.h"
#include "toolbox/log/logger.h"

#include <mutex>
#include <thread>

using storeops_test::printerRecord;
using storeops_test::PrintQueueFixture;
using toolbox::utility_enum::PrinterType;

namespace {

class PrintQueueTest : public PrintQueueFixture
{
protected:
    // Every test starts the fixture with no arguments before its first line, so manager, paths and
    // log are in use from the start.
    void SetUp() override { start(); }
};

TEST_F(PrintQueueTest, ReceiptsForOnePrinterPrintInArrivalOrder)
{
    const auto printer = printerRecord(0, "P0", PrinterType::Libusb);
    QStringList receipts;
    for (int i = 0; i < 20; ++i) {
        receipts.append(QStringLiteral("r%1").arg(i));
        queue(receipts.last(), printer);
    }
    ASSERT_TRUE(log.waitForReports(20));
    // paths.started lists receipts in the order the path began them, so equality proves first-in
    // first-out order, not only that all twenty printed.
    EXPECT_EQ(paths.started("P0"), receipts);
    for (const QString& receipt : receipts)
        EXPECT_TRUE(log.printed(receipt)) << receipt.toStdString();
}

TEST_F(PrintQueueTest, TheFirstReceiptForAPrinterMakesItsThreadAndLaterOnesReuseIt)
{
    toolbox::log::Logger* logger = toolbox::log::Logger::get();
    logger->loggerTypeManager() << QStringLiteral("message");
    // The log signal is connected without a context object, so the lambda runs on whichever thread
    // logs, including print threads; the mutex guards the list.
    std::mutex entriesMutex;
    QStringList entries;
    const QMetaObject::Connection capture = QObject::connect(
        logger, qOverload<const QString&>(&toolbox::log::Logger::log), [&](const QString& entry) {
            std::lock_guard<std::mutex> lock(entriesMutex);
            entries.append(entry);
        });

    queue("first", printerRecord(7, "P7", PrinterType::Libusb));
    queue("second", printerRecord(7, "P7", PrinterType::Libusb));
    ASSERT_TRUE(log.waitForReports(2));
    EXPECT_EQ(paths.printThreadOf("first"), paths.printThreadOf("second"));
    manager.reset(); // no print thread logs any more
    QObject::disconnect(capture);

    // Two receipts for id 7 give one create entry, so the thread was made once and reused, and one
    // push entry per receipt.
    EXPECT_EQ(entries.filter("create printer [7] work thread [").size(), 1);
    EXPECT_EQ(entries.filter("push print cmd to thread [").size(), 2);
}

TEST_F(PrintQueueTest, APrinterThatHangsDelaysOnlyItsOwnReceipts)
{
    const auto slow = printerRecord(0, "slow", PrinterType::UsbPrintSupport);
    const auto fast = printerRecord(1, "fast", PrinterType::Libusb);
    // Holding the slow path keeps slow-1 in print and slow-2 queued behind it, while the fast
    // printer's receipts must still finish.
    paths.hold("slow");
    queue("slow-1", slow);
    queue("slow-2", slow);
    queue("fast-1", fast);
    queue("fast-2", fast);

    ASSERT_TRUE(log.waitFor("fast-2"));
    EXPECT_TRUE(log.printed("fast-1"));
    EXPECT_EQ(log.reportCount("slow-1"), 0);
    // Different print threads show the two printers do not share a queue.
    EXPECT_NE(paths.printThreadOf("fast-1"), paths.printThreadOf("slow-1"));

    paths.release("slow");
    ASSERT_TRUE(log.waitFor("slow-2"));
    // After release both slow receipts run in the order they were queued.
    EXPECT_EQ(paths.started("slow"), QStringList({ "slow-1", "slow-2" }));
}

TEST_F(PrintQueueTest, EachPathReportsItsOutcome)
{
    struct Case
    {
        PrinterType type;
        bool pathResult;
    };
    const Case cases[] = {
        { PrinterType::Libusb, true },
        { PrinterType::Libusb, false },
        { PrinterType::UsbPrintSupport, true },
        { PrinterType::UsbPrintSupport, false },
        // A queue the spooler path refuses at once (not connected) reports at once.
        { PrinterType::Local, false },
        { PrinterType::Network, false },
    };
    // Each case gets its own id and name, so no case waits behind another's receipt.
    int id = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("P%1").arg(id);
        paths.setResult(name, c.pathResult);
        queue(name, printerRecord(id++, name, c.type));
        ASSERT_TRUE(log.waitFor(name));
        EXPECT_EQ(log.printed(name), c.pathResult) << name.toStdString();
    }
}

// For a spooler printer the path finishing is not the report: nothing is reported until the
// watcher reports each job, and the reports may come in either order, here second before first.
TEST_F(PrintQueueTest, SpoolerReceiptReportsWhenTheWatcherDoesAfterLeavingTheQueue)
{
    const auto printer = printerRecord(0, "Alpha", PrinterType::Network);
    queue("first", printer);
    queue("second", printer);
    ASSERT_TRUE(paths.waitForFinished("second"));
    EXPECT_EQ(log.reportCount(), 0);

    ASSERT_TRUE(paths.reportSpoolerJob("second", false));
    ASSERT_TRUE(paths.reportSpoolerJob("first", true));
    EXPECT_TRUE(log.printed("first"));
    EXPECT_EQ(log.reportCount("second"), 1);
    EXPECT_FALSE(log.printed("second"));
}

TEST_F(PrintQueueTest, TheFiftyFirstReceiptFailsAtOnce)
{
    const auto printer = printerRecord(3, "P3", PrinterType::Libusb);
    // Holding P3 keeps r1 in print so the queue fills; the fifty-first receipt is failed before
    // queue returns, which is why its report is counted without waiting.
    paths.hold("P3");
    for (int i = 1; i <= 50; ++i)
        queue(QStringLiteral("r%1").arg(i), printer);
    EXPECT_EQ(log.reportCount(), 0);

    queue("r51", printer);
    EXPECT_EQ(log.reportCount("r51"), 1);
    EXPECT_FALSE(log.printed("r51"));

    paths.release("P3");
    // Once released, all fifty accepted receipts print, which makes 51 reports with r51's, and
    // none is reported twice.
    ASSERT_TRUE(log.waitForReports(51));
    EXPECT_TRUE(log.printed("r50"));
    EXPECT_TRUE(log.reportedTwice().isEmpty());
}

TEST_F(PrintQueueTest, AReceiptForAPrinterOfUnknownTypeFailsAtOnce)
{
    // An unsupported type is reported failed during the call, and no path is started.
    queue("unknown", printerRecord(0, "P0", PrinterType::Unsupported));
    EXPECT_EQ(log.reportCount("unknown"), 1);
    EXPECT_FALSE(log.printed("unknown"));
    EXPECT_TRUE(paths.started("P0").isEmpty());
}

TEST_F(PrintQueueTest, ReKeyingMovesTheMatchedThreadAndFailsTheOthers)
{
    // Printers 1, 2 and 3 each get one receipt held in print and one queued behind it.
    for (int id : { 1, 2, 3 }) {
        const QString name = QStringLiteral("P%1").arg(id);
        paths.hold(name);
        queue(name + "-printing", printerRecord(id, name, PrinterType::Libusb));
        queue(name + "-queued", printerRecord(id, name, PrinterType::Libusb));
        ASSERT_TRUE(paths.waitForStarted(name + "-printing"));
    }

    // Only printer 2 is matched by the pair {5, 2}; printers 1 and 3 are not, so their queued
    // receipts fail at once.
    manager->printerHasChangedSlot({ { 5, 2 } });
    for (const char* receipt : { "P1-queued", "P3-queued" }) {
        EXPECT_EQ(log.reportCount(receipt), 1) << receipt;
        EXPECT_FALSE(log.printed(receipt)) << receipt;
    }
    // A receipt in print is failed too, but only once its write has stopped.
    for (const char* receipt : { "P1-printing", "P3-printing" }) {
        ASSERT_TRUE(log.waitFor(receipt)) << receipt;
        EXPECT_TRUE(paths.hasFinished(receipt)) << receipt;
        EXPECT_FALSE(log.printed(receipt)) << receipt;
    }
    EXPECT_EQ(log.reportCount("P2-printing"), 0);

    // Printer 2's thread now serves id 5: a receipt for id 5 waits behind printer 2's queue.
    queue("P2-as-5", printerRecord(5, "P2", PrinterType::Libusb));
    // releaseAll lets printer 2's held receipt and those behind it run, and lets the held writes
    // of printers 1 and 3 return.
    paths.releaseAll();
    ASSERT_TRUE(log.waitFor("P2-as-5"));
    EXPECT_EQ(paths.started("P2"), QStringList({ "P2-printing", "P2-queued", "P2-as-5" }));
    EXPECT_EQ(paths.printThreadOf("P2-as-5"), paths.printThreadOf("P2-printing"));
    EXPECT_TRUE(log.printed("P2-queued"));

    // The stopped printers' prints come back from their paths without a second report.
    ASSERT_TRUE(paths.waitForFinished("P1-printing"));
    ASSERT_TRUE(paths.waitForFinished("P3-printing"));
    manager.reset();
    EXPECT_TRUE(log.reportedTwice().isEmpty());
    // Printers 1 and 3 started only their held receipts; their queued ones never reached a path.
    EXPECT_TRUE(paths.started("P1").size() == 1 && paths.started("P3").size() == 1);
}

TEST_F(PrintQueueTest, SwappedIdsSwapTheThreads)
{
    queue("a", printerRecord(0, "A", PrinterType::Libusb));
    queue("b", printerRecord(1, "B", PrinterType::Libusb));
    ASSERT_TRUE(log.waitForReports(2));

    // Each pair maps one id to the other, so a receipt now queued for id 0 runs on B's former
    // thread and one for id 1 on A's.
    manager->printerHasChangedSlot({ { 0, 1 }, { 1, 0 } });
    queue("b-as-0", printerRecord(0, "B", PrinterType::Libusb));
    queue("a-as-1", printerRecord(1, "A", PrinterType::Libusb));
    ASSERT_TRUE(log.waitForReports(4));
    EXPECT_EQ(paths.printThreadOf("b-as-0"), paths.printThreadOf("b"));
    EXPECT_EQ(paths.printThreadOf("a-as-1"), paths.printThreadOf("a"));
}

TEST_F(PrintQueueTest, EndingTheQueueFailsEveryReceiptAndWaitsForThePrintInProgress)
{
    const auto printer = printerRecord(0, "P0", PrinterType::UsbPrintSupport);
    paths.hold("P0");
    queue("printing", printer);
    queue("queued", printer);
    ASSERT_TRUE(paths.waitForStarted("printing"));

    // manager.reset waits for the print in progress, which is held. The releaser frees it only
    // after queued is reported, so reset can only return if it fails queued receipts before that
    // wait.
    std::thread releaser([this] {
        log.waitFor("queued");
        paths.release("P0");
    });
    manager.reset();
    releaser.join();
    EXPECT_TRUE(paths.waitForFinished("printing"));
    EXPECT_FALSE(log.printed("printing"));
    EXPECT_FALSE(log.printed("queued"));
    EXPECT_TRUE(log.reportedTwice().isEmpty());
    // Only the held receipt reached the path; the queued one was failed without starting.
    EXPECT_EQ(paths.started("P0"), QStringList({ "printing" }));
}

} // namespace
