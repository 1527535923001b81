#include "support/core_application.h"

#include <storeops/printer/printer.h>

#include <testsupport/cups_test.h>
#include <testsupport/loopback_printer.h>
#include <testsupport/raw_print_queue.h>

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>

using hostos::print::Document;
using hostos::print::PrintServics;
using storeops::Printer;
using toolbox::utility_structs::PrinterInfo;
namespace utility_enum = toolbox::utility_enum;

namespace {

PrintServics::SystemPrinterInfo queueRecord(const QString& deviceUri, const QString& model = QString())
{
    PrintServics::SystemPrinterInfo queue;
    queue.name = QStringLiteral("receipt");
    queue.makeAndModel = model;
    queue.deviceUri = deviceUri;
    return queue;
}

TEST(PrinterQueueRecordTest, DeviceUriGivesTypePortAndAddress)
{
    struct Case
    {
        const char* uri;
        utility_enum::PrinterType type;
        const char* localPort;
        const char* address;
        const char* port;
    };
    const Case cases[] = {
        { "socket://127.0.0.1", utility_enum::Network, "socket://127.0.0.1", "127.0.0.1", "9100" },
        { "socket://10.0.0.9:9101", utility_enum::Network, "socket://10.0.0.9:9101", "10.0.0.9", "9101" },
        { "ipp://printer.local/ipp/print", utility_enum::Network, "ipp://printer.local/ipp/print",
            "printer.local", "631" },
        { "ipps://10.0.0.9:8631/ipp", utility_enum::Network, "ipps://10.0.0.9:8631/ipp", "10.0.0.9", "8631" },
        { "lpd://10.0.0.9/queue", utility_enum::Network, "lpd://10.0.0.9/queue", "10.0.0.9", "515" },
        { "http://10.0.0.9/print", utility_enum::Network, "http://10.0.0.9/print", "10.0.0.9", "80" },
        { "https://admin:secret@10.0.0.9/print", utility_enum::Network, "https://10.0.0.9/print", "10.0.0.9",
            "443" },
        { "usb://EPSON/TM-T20?serial=X1", utility_enum::Local, "usb://EPSON/TM-T20?serial=X1", "", "" },
        { "parallel:/dev/lp0", utility_enum::Local, "parallel:/dev/lp0", "", "" },
        { "serial:/dev/ttyUSB0?baud=9600", utility_enum::Local, "ttyUSB0", "", "" },
        { "file:/dev/null", utility_enum::Unsupported, "", "", "" },
        { "socket://", utility_enum::Unsupported, "", "", "" },
        { "", utility_enum::Unsupported, "", "", "" },
    };
    for (const Case& c : cases) {
        PrinterInfo printer;
        const PrintServics::SystemPrinterInfo queue = queueRecord(QString::fromLatin1(c.uri));
        Printer::loadDataFromPRINTER_INFO2(printer, &queue);
        EXPECT_EQ(printer.type(), c.type) << c.uri;
        EXPECT_EQ(printer.portName(), QString::fromLatin1(c.localPort)) << c.uri;
        EXPECT_EQ(printer.hostAddress(), QString::fromLatin1(c.address)) << c.uri;
        EXPECT_EQ(printer.commonInfo().networkPort, QString::fromLatin1(c.port)) << c.uri;
        EXPECT_EQ(printer.name(), QStringLiteral("receipt")) << c.uri;
    }
}

TEST(PrinterQueueRecordTest, WidthFollowsTheModelOnlyWhenTheRecordHasNone)
{
    struct Case
    {
        const char* model;
        const char* storedWidth;
        const char* width;
    };
    const Case cases[] = {
        { "XP-80C", "", "80mm" },
        { "XP-58", "", "58mm" },
        { "Generic", "", "58mm" },
        { "XP-80C", "58mm", "58mm" },
        { "XP-58", "80mm", "80mm" },
    };
    for (const Case& c : cases) {
        PrinterInfo printer;
        printer.setWidth(QString::fromLatin1(c.storedWidth));
        const PrintServics::SystemPrinterInfo queue
            = queueRecord(QStringLiteral("socket://127.0.0.1"), QString::fromLatin1(c.model));
        Printer::loadDataFromPRINTER_INFO2(printer, &queue);
        EXPECT_EQ(printer.width(), QString::fromLatin1(c.width)) << c.model << " / " << c.storedWidth;
        EXPECT_EQ(printer.model(), QString::fromLatin1(c.model));
    }
}

TEST(PrinterQueueRecordTest, NoQueueRecordChangesNothing)
{
    PrinterInfo printer;
    printer.setName(QStringLiteral("kept"));
    printer.setType(utility_enum::Libusb);
    Printer::loadDataFromPRINTER_INFO2(printer, nullptr);
    EXPECT_EQ(printer.toJson(), [] {
        PrinterInfo expected;
        expected.setName(QStringLiteral("kept"));
        expected.setType(utility_enum::Libusb);
        return expected.toJson();
    }());
}

TEST(PrinterConnectionTest, PrintersWithoutAQueueAreConnectedWithoutAsking)
{
    for (const utility_enum::PrinterType type :
        { utility_enum::UsbPrintSupport, utility_enum::Unsupported }) {
        PrinterInfo printer;
        printer.setName(testsupport::RawPrintQueue::uniqueName());
        printer.setType(type);
        EXPECT_TRUE(Printer::isConnected(printer)) << type;
    }
}

class PrinterCupsTest : public testsupport::CupsTest
{
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }

    static bool disableQueue(const QString& name)
    {
        QProcess process;
        process.start(QStringLiteral("cupsdisable"), { name });
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    static PrinterInfo printerOf(const testsupport::RawPrintQueue& queue)
    {
        PrinterInfo printer;
        printer.setName(queue.name());
        EXPECT_TRUE(Printer::systemPrinterInfo(printer));
        return printer;
    }
};

TEST_F(PrinterCupsTest, StoppedLocalQueueIsRefusedAndGetsNothing)
{
    testsupport::RawPrintQueue queue(QStringLiteral("usb://EPSON/TM-T20?serial=K1"));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();
    PrinterInfo printer = printerOf(queue);
    ASSERT_EQ(printer.type(), utility_enum::Local);
    EXPECT_TRUE(Printer::isConnected(printer));

    ASSERT_TRUE(disableQueue(queue.name()));
    printer.setConnected(Printer::isConnected(printer));

    EXPECT_FALSE(printer.isConnected());
    std::atomic<int> completions { 0 };
    const QByteArray bytes("receipt");
    EXPECT_FALSE(Printer::printDocBySysPrinter(printer, Document(bytes.constData(), bytes.size()),
        [&completions](int, const QString&, bool) { ++completions; }));
    EXPECT_EQ(completions, 0);
}

TEST_F(PrinterCupsTest, NetworkQueueIsConnectedWhileItsHostAnswersAndItTakesJobs)
{
    testsupport::LoopbackPrinter listener;
    ASSERT_TRUE(listener.isListening());
    testsupport::RawPrintQueue queue(QString::fromLatin1(listener.deviceUri()));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();
    const PrinterInfo printer = printerOf(queue);
    ASSERT_EQ(printer.type(), utility_enum::Network);
    EXPECT_EQ(printer.hostAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(printer.commonInfo().networkPort, QString::number(listener.port()));
    EXPECT_TRUE(Printer::isConnected(printer));

    ASSERT_TRUE(queue.rejectJobs()) << queue.error().toStdString();
    EXPECT_FALSE(Printer::isConnected(printer));
}

TEST_F(PrinterCupsTest, UnknownQueue)
{
    PrinterInfo printer;
    printer.setName(testsupport::RawPrintQueue::uniqueName());
    printer.setType(utility_enum::Network);
    const QString before = printer.toJson();

    EXPECT_FALSE(Printer::systemPrinterInfo(printer));
    EXPECT_EQ(printer.toJson(), before);
    EXPECT_FALSE(Printer::isConnected(printer));
}

} // namespace
