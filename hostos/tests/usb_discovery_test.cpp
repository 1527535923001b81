/*
 * Checks the static USB and port lookups of PrintServics against the devices and nodes each test
 * adds to the fixture's fresh ActiveSysfsTree. Parameterized cases reuse that fixture to ask about
 * one port name per run against a fixed set of ports. The printer tests check the list of
 * printing-class printers and the default taken from it.
 */
#include "active_sysfs_tree.h"
#include "hostos/print/print_servics.h"

#include <gtest/gtest.h>

using hostos::print::PrintServics;

namespace hostos::print {

// Found by QList's comparison through the argument's namespace.
bool operator==(const PrintServics::LibusbDevice& a, const PrintServics::LibusbDevice& b)
{
    // Only the two ids take part, so list comparisons check which devices came back and in what
    // order.
    return a.vendorId == b.vendorId && a.productId == b.productId;
}

} // namespace hostos::print

namespace {

class UsbDiscoveryTest : public ::testing::Test
{
protected:
    // A failed assertion here stops the test before its body, so no check runs against an unusable
    // tree.
    void SetUp() override { ASSERT_TRUE(tree.isValid()); }

    ActiveSysfsTree tree;
};

TEST_F(UsbDiscoveryTest, UsbDevicesAreTheDevicesNotTheirInterfaces)
{
    tree.addUsbDevice(QStringLiteral("1-2"), 0x046d, 0xc52b);
    tree.addUsbDevice(QStringLiteral("1-1"), 0x0483, 0x5720, QStringLiteral("A1"));

    // 1-1 comes before 1-2 though it was added second; the third device, 0x1d6b:0x0002, is not
    // added by this test.
    const QList<PrintServics::LibusbDevice> expected
        = { { 0x0483, 0x5720 }, { 0x046d, 0xc52b }, { 0x1d6b, 0x0002 } };
    EXPECT_EQ(PrintServics::allUsbDevice(), expected);
}

TEST_F(UsbDiscoveryTest, PortsAreDeviceNodesOfPortNamesInKindAndNumberOrder)
{
    for (const char* name : { "ttyACM0", "ttyS10", "ttyUSB0", "ttyS1", "usb/lp1", "ttyS0", "usb/lp0", "lp0" })
        tree.addDevFifo(QString::fromLatin1(name));
    // tty1 and null are FIFOs too, yet absent from the expected list, as is ttyS2, a regular file
    // rather than a node.
    tree.addDevFifo(QStringLiteral("tty1"));
    tree.addDevFifo(QStringLiteral("null"));
    tree.addDevFile(QStringLiteral("ttyS2"));

    // Grouped by kind: lp, then usb/lp, ttyS, ttyUSB and ttyACM, whatever order the nodes were
    // added in.
    const QList<QString> expected = { QStringLiteral("lp0"), QStringLiteral("usb/lp0"),
        QStringLiteral("usb/lp1"), QStringLiteral("ttyS0"), QStringLiteral("ttyS1"), QStringLiteral("ttyS10"),
        QStringLiteral("ttyUSB0"), QStringLiteral("ttyACM0") };
    EXPECT_EQ(PrintServics::availablePortList(), expected);
}

// One queried port name, the suffix its run is named by, and the two answers expected for it.
struct SerialPortCase
{
    const char* name;
    const char* port;
    bool isVirtual;
    bool isConnected;
};

// Shows the port name when gtest prints a failing case.
void PrintTo(const SerialPortCase& c, std::ostream* out)
{
    *out << c.port;
}

class VirtualSerialPortTest : public UsbDiscoveryTest, public ::testing::WithParamInterface<SerialPortCase>
{
};

TEST_P(VirtualSerialPortTest, UsbSerialPortsAreVirtualAndConnectedWhenTheirNodeOpens)
{
    tree.addUsbDevice(QStringLiteral("1-2"), 0x067b, 0x2303);
    tree.addUsbSerialPort(QStringLiteral("1-2"), QStringLiteral("ttyUSB0"));
    tree.addUsbDevice(QStringLiteral("1-3"), 0x2341, 0x0043);
    tree.addUsbSerialPort(QStringLiteral("1-3"), QStringLiteral("ttyACM0"));
    tree.addBoardSerialPort(QStringLiteral("ttyS0"));
    tree.addDevFile(QStringLiteral("ttyS2"));
    tree.addDevFifo(QStringLiteral("usb/lp0"));

    const QString port = QString::fromLatin1(GetParam().port);
    EXPECT_EQ(PrintServics::isVirtualCOMPort(port), GetParam().isVirtual);
    EXPECT_EQ(PrintServics::isVirtualCOMPortConnected(port), GetParam().isConnected);
}

// Names that climb out of or through the device folder, such as ../ttyUSB0, are expected to count
// as neither virtual nor connected.
INSTANTIATE_TEST_SUITE_P(Ports, VirtualSerialPortTest,
    ::testing::Values(SerialPortCase { "UsbSerial", "ttyUSB0", true, true },
        SerialPortCase { "UsbModem", "ttyACM0", true, true },
        SerialPortCase { "Mainboard", "ttyS0", false, true },
        SerialPortCase { "Absent", "ttyUSB7", false, false },
        SerialPortCase { "RegularFile", "ttyS2", false, false },
        SerialPortCase { "PrinterNode", "usb/lp0", false, false },
        SerialPortCase { "WindowsName", "COM5", false, false },
        SerialPortCase { "ParentPath", "../ttyUSB0", false, false },
        SerialPortCase { "PathThroughPort", "ttyUSB0/../../usb/lp0", false, false }),
    [](const ::testing::TestParamInfo<SerialPortCase>& info) { return std::string(info.param.name); });

TEST_F(UsbDiscoveryTest, PrintingClassPrintersAreNamedByIdsAndSerialInLpOrder)
{
    tree.addUsbDevice(QStringLiteral("1-4"), 0x0416, 0x5011);
    tree.addUsbPrinter(QStringLiteral("1-4"), 2);
    tree.addUsbDevice(QStringLiteral("1-1"), 0x0483, 0x5720, QStringLiteral("11"));
    tree.addUsbPrinter(QStringLiteral("1-1"), 0);
    tree.addUsbDevice(QStringLiteral("1-2"), 0x0483, 0x5720, QStringLiteral("1"));
    tree.addUsbPrinter(QStringLiteral("1-2"), 1);
    tree.addUsbDevice(QStringLiteral("1-3"), 0x046d, 0xc52b);

    const QList<PrintServics::UsbPrintSupportPrinter> printers
        = PrintServics::collectUsbPrintSupportPrinters();
    // Printers are added as lp2, lp0, lp1 and come back in lp order, and 1-3, with no printer, is
    // left out. For example, ids 0x0483/0x5720 with serial 11 give USB\VID_0483&PID_5720\11, while
    // 1-4 has no serial and ends in its port path.
    ASSERT_EQ(printers.size(), 3);
    EXPECT_EQ(printers[0].instanceId, QStringLiteral("USB\\VID_0483&PID_5720\\11"));
    EXPECT_EQ(printers[1].instanceId, QStringLiteral("USB\\VID_0483&PID_5720\\1"));
    EXPECT_EQ(printers[2].instanceId, QStringLiteral("USB\\VID_0416&PID_5011\\1-4"));
    EXPECT_EQ(printers[2].vendorId, 0x0416);
    EXPECT_EQ(printers[2].productId, 0x5011);

    PrintServics::UsbPrintSupportPrinter first;
    EXPECT_TRUE(PrintServics::defaultUsbPrinter(first));
    EXPECT_EQ(first.instanceId, printers[0].instanceId);
    EXPECT_TRUE(PrintServics::hasUsbPrinteService());
}

TEST_F(UsbDiscoveryTest, NoPrintingClassPrinterLeavesTheDefaultUnchanged)
{
    tree.addUsbDevice(QStringLiteral("1-3"), 0x046d, 0xc52b);

    // With no printer found, defaultUsbPrinter reports false and leaves the caller's value as it
    // was.
    PrintServics::UsbPrintSupportPrinter printer { 1, 2, QStringLiteral("kept") };
    EXPECT_FALSE(PrintServics::defaultUsbPrinter(printer));
    EXPECT_EQ(printer.instanceId, QStringLiteral("kept"));
    EXPECT_FALSE(PrintServics::hasUsbPrinteService());
    EXPECT_TRUE(PrintServics::collectUsbPrintSupportPrinters().isEmpty());
}

} // namespace
