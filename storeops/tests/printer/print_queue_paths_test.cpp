#include "hostos/print/device_root.h"
#include "printer/printer_print_path.h"
#include "profile/steady_clock.h"
#include "storeops/printer/print_manager.h"
#include "storeops/printer/printer.h"
#include "support/receipt_log.h"
#include "support/test_print_manager.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/raw_print_queue.h"
#include "testsupport/sysfs_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using storeops::PrintManager;
using toolbox::utility_enum::PrinterType;
using toolbox::utility_structs::PrinterInfo;
using namespace std::chrono_literals;

namespace {

// Durations in whole milliseconds, which a failed expectation can print.
template <typename Duration> long long inMs(Duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// ESC/POS around text that the printer's code page must carry: "青禾桌" stays, "後" becomes "后".
const QByteArray kReceipt
    = QByteArray("\x1b@", 2) + QStringLiteral("青禾桌 後厨\n").toUtf8() + QByteArray("\x1dV\x42\x00", 4);

QByteArray documentBytes(const QByteArray& receipt)
{
    const hostos::print::Document document = storeops::Printer::buildDocument(receipt);
    return QByteArray(static_cast<const char*>(document.content()), document.contentLength());
}

// Reads what arrives at a FIFO standing in for a printing-class device node until `size` bytes came.
QByteArray readFifo(int fd, int size)
{
    QByteArray bytes;
    char buffer[4096];
    while (bytes.size() < size) {
        pollfd wanted { fd, POLLIN, 0 };
        if (::poll(&wanted, 1, 60000) <= 0)
            break;
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0)
            bytes.append(buffer, static_cast<int>(count));
    }
    return bytes;
}

TEST(PrintQueuePaths, AReceiptForAPrintingClassPrinterReachesItsDeviceNode)
{
    testsupport::SysfsTree tree;
    ASSERT_TRUE(tree.isValid());
    tree.addUsbDevice("1-1", 0x0fe6, 0x811e, "A1");
    const QString node = tree.addUsbPrinter("1-1", 0);
    hostos::print::DeviceRoot::set(tree.root());
    // The reader is there first: a printer that is plugged in takes the bytes.
    const int fd = ::open(node.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    PrinterInfo printer;
    printer.setID(0);
    printer.setName("Usb打印支持1");
    printer.setType(PrinterType::UsbPrintSupport);
    printer.setModel("USB\\VID_0FE6&PID_811E\\A1");
    storeops_test::ReceiptLog log;
    PrintManager::printOrder(printer, kReceipt, log.callback("receipt"));

    const QByteArray expected = documentBytes(kReceipt);
    EXPECT_EQ(readFifo(fd, expected.size()), expected);
    ASSERT_TRUE(log.waitFor("receipt"));
    EXPECT_TRUE(log.printed("receipt"));
    ::close(fd);
    hostos::print::DeviceRoot::set(QString());
}

// A printer that empties its small buffer every 200 ms, far too slow for the whole receipt within the
// print time-out, until it has read `readUntil` bytes (all: -1), and then reads nothing. The monitor
// looks often, so that it too gets its say.
struct SlowPrinterCase
{
    const char* name;
    int readUntil;
    bool printed;
};

void PrintTo(const SlowPrinterCase& c, std::ostream* out)
{
    *out << c.name;
}

class SlowPrinterTest : public ::testing::TestWithParam<SlowPrinterCase>
{
};

TEST_P(SlowPrinterTest, TheTimeOutRunsFromTheLastBytesThePrinterTook)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kPrintTimeout = 1000ms;
    const SlowPrinterCase& c = GetParam();
    testsupport::SysfsTree tree;
    ASSERT_TRUE(tree.isValid());
    tree.addUsbDevice("1-1", 0x0fe6, 0x811e, "S1");
    const QString node = tree.addUsbPrinter("1-1", 0);
    hostos::print::DeviceRoot::set(tree.root());
    const int fd = ::open(node.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // A small buffer between the queue and the printer, so that nearly all of the receipt waits.
    const int buffered = ::fcntl(fd, F_SETPIPE_SZ, 4096);
    ASSERT_GT(buffered, 0);

    storeops::PrinterPrintPath paths;
    storeops::SteadyClock clock;
    storeops_test::TestPrintManager manager(paths, clock, { kPrintTimeout, 50ms });
    PrinterInfo printer;
    printer.setID(0);
    printer.setName("Usb打印支持1");
    printer.setType(PrinterType::UsbPrintSupport);
    printer.setModel("USB\\VID_0FE6&PID_811E\\S1");
    const QByteArray receipt = QByteArray("\x1b@") + QByteArray(72000, 'x') + QByteArray("\x1dV\x42\x00", 4);
    const QByteArray document = documentBytes(receipt);
    storeops_test::ReceiptLog log;
    const Clock::time_point began = Clock::now();
    manager.printSlot(printer, receipt, log.callback("slow"));

    QByteArray arrived;
    char buffer[65536];
    // Taken before the read, which alone lets the writer go on.
    Clock::time_point lastRead = began;
    const auto bound = Clock::now() + 60s;
    while (log.reportCount("slow") == 0 && (c.readUntil < 0 || arrived.size() < c.readUntil)
        && Clock::now() < bound) {
        std::this_thread::sleep_for(200ms);
        const Clock::time_point before = Clock::now();
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            arrived.append(buffer, static_cast<int>(count));
            lastRead = before;
        }
    }
    ASSERT_TRUE(log.waitFor("slow"));
    const Clock::time_point reported = Clock::now();
    EXPECT_EQ(log.printed("slow"), c.printed);
    EXPECT_GT(inMs(lastRead - began), inMs(2 * kPrintTimeout))
        << "the printer took bytes for longer than the time-out";

    // Read as fast as the printer can from here on: only what was already on its way may come.
    QByteArray after;
    bool ended = false;
    while (!ended && Clock::now() < bound) {
        pollfd readable { fd, POLLIN, 0 };
        ::poll(&readable, 1, 100);
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0)
            after.append(buffer, static_cast<int>(count));
        ended = count == 0;
    }
    EXPECT_TRUE(ended) << "the writer let go of the printer";
    arrived += after;
    EXPECT_EQ(arrived, document.left(arrived.size()));
    if (c.printed) {
        EXPECT_EQ(arrived.size(), document.size());
    } else {
        EXPECT_GE(arrived.size(), c.readUntil);
        EXPECT_LE(after.size(), buffered) << "bytes were sent after the receipt was reported failed";
        EXPECT_GE(inMs(reported - lastRead), inMs(kPrintTimeout));
    }
    ::close(fd);
    hostos::print::DeviceRoot::set(QString());
}

INSTANTIATE_TEST_SUITE_P(PrintQueuePaths, SlowPrinterTest,
    ::testing::Values(SlowPrinterCase { "KeepsReadingPrintsWhole", -1, true },
        SlowPrinterCase { "StopsReadingFailsAfterTheTimeOut", 48 * 1024, false }),
    [](const ::testing::TestParamInfo<SlowPrinterCase>& info) { return std::string(info.param.name); });

TEST(PrintQueuePaths, AReceiptForACupsQueueArrivesAtThePrinterAndReportsPrinted)
{
    const QString reason = testsupport::cupsServerMissingReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    testsupport::LoopbackPrinter listener;
    testsupport::RawPrintQueue queue(QString::fromLatin1(listener.deviceUri()));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();

    PrinterInfo printer;
    printer.setID(2);
    printer.setName(queue.name());
    printer.setType(PrinterType::Network);
    printer.setConnected(true);
    storeops_test::ReceiptLog log;
    PrintManager::printOrder(printer, kReceipt, log.callback("receipt"));

    QByteArray arrived;
    ASSERT_TRUE(listener.waitForDocument(arrived, 60s));
    EXPECT_EQ(arrived, documentBytes(kReceipt));
    ASSERT_TRUE(log.waitFor("receipt"));
    EXPECT_TRUE(log.printed("receipt"));

    // A queue the record calls offline is refused at once, and nothing is sent.
    printer.setConnected(false);
    PrintManager::printOrder(printer, kReceipt, log.callback("offline"));
    ASSERT_TRUE(log.waitFor("offline"));
    EXPECT_FALSE(log.printed("offline"));
    EXPECT_EQ(listener.documentCount(), 1);
}

} // namespace
