#include "hostos/print/device_root.h"
#include "storeops/printer/print_manager.h"
#include "storeops/printer/printer.h"
#include "support/receipt_log.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/raw_print_queue.h"
#include "testsupport/sysfs_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

using storeops::PrintManager;
using toolbox::utility_enum::PrinterType;
using toolbox::utility_structs::PrinterInfo;
using namespace std::chrono_literals;

namespace {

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
