/*
 * Tests collectPrinters against a FakePrinterDiscovery filled per test. Printing-class USB
 * devices, a libusb printer and spooler queues are merged into one list with ids from 0 and a
 * connection state for each. When the spooler cannot be asked, the registered list's queues are
 * carried over.
 */
#include "printer/printer_collection.h"
#include "printer/printer_matching.h"
#include "support/fake_printer_discovery.h"
#include "support/printer_records.h"

#include <gtest/gtest.h>

using storeops::collectPrinters;
using storeops_test::FakePrinterDiscovery;
using storeops_test::idsAndNames;
using storeops_test::makePrinter;
using toolbox::utility_enum::PrinterModification;
using toolbox::utility_enum::PrinterType;
using toolbox::utility_structs::PrinterInfo;

namespace {

// Builds the fake discovery's printing-class device from vendor id, product id and device id
// string.
hostos::print::PrintServics::UsbPrintSupportPrinter usbPrinter(int vendorId, int productId, const QString& id)
{
    return { vendorId, productId, id };
}

class PrinterCollectionTest : public ::testing::Test
{
protected:
    FakePrinterDiscovery discovery;
};

TEST_F(PrinterCollectionTest, PrintersAreNumberedByKindThenQueueName)
{
    // The expected order is printing-class printers, then libusb, then queues by name, with ids
    // counted across all kinds.
    discovery.usbPrinters = { usbPrinter(0x0fe6, 0x811e, "USB\\VID_0FE6&PID_811E\\A1") };
    discovery.supported = { { 0x0416, 0x5011 } };
    discovery.libusbPlugged = true;
    discovery.queues = { makePrinter(-1, "Alpha", PrinterType::Local, false),
        makePrinter(-1, "Beta", PrinterType::Network, false) };
    // Only Beta is listed offline, so Alpha stays connected and Beta does not.
    discovery.offline = QStringList { "Beta" };

    const QList<PrinterInfo> printers = collectPrinters(discovery, {});
    EXPECT_EQ(
        idsAndNames(printers), QStringList({ "0 Usb打印支持1", "1 Libusb打印机", "2 Alpha", "3 Beta" }));
    ASSERT_EQ(printers.size(), 4);
    EXPECT_EQ(printers[0].type(), PrinterType::UsbPrintSupport);
    EXPECT_EQ(printers[0].model(), "USB\\VID_0FE6&PID_811E\\A1");
    EXPECT_EQ(printers[1].type(), PrinterType::Libusb);
    EXPECT_TRUE(printers[0].isConnected() && printers[1].isConnected());
    EXPECT_TRUE(printers[2].isConnected());
    EXPECT_FALSE(printers[3].isConnected());
}

TEST_F(PrinterCollectionTest, ASupportedLibusbPrinterThatUsblpAlsoServesIsListedOnce)
{
    // The first device's ids match the supported libusb pair, so both paths reach it; with libusb
    // plugged it appears only as the libusb printer, and the other device is the single
    // printing-class entry.
    discovery.usbPrinters = { usbPrinter(0x0416, 0x5011, "USB\\VID_0416&PID_5011\\S1"),
        usbPrinter(0x0fe6, 0x811e, "USB\\VID_0FE6&PID_811E\\A1") };
    discovery.supported = { { 0x0416, 0x5011 } };
    discovery.libusbPlugged = true;
    EXPECT_EQ(
        idsAndNames(collectPrinters(discovery, {})), QStringList({ "0 Usb打印支持1", "1 Libusb打印机" }));

    // Without libusb access the printing-class driver is the only way left to print on it.
    discovery.libusbPlugged = false;
    EXPECT_EQ(
        idsAndNames(collectPrinters(discovery, {})), QStringList({ "0 Usb打印支持1", "1 Usb打印支持2" }));
}

TEST_F(PrinterCollectionTest, ASpoolerThatCannotBeAskedKeepsTheRegisteredQueuesForThePass)
{
    discovery.libusbPlugged = true;
    discovery.spoolerAnswers = false;
    const QList<PrinterInfo> registered = { makePrinter(0, "Libusb打印机", PrinterType::Libusb),
        makePrinter(1, "Alpha", PrinterType::Local, true),
        makePrinter(2, "Beta", PrinterType::Network, false) };

    const QList<PrinterInfo> printers = collectPrinters(discovery, registered);
    EXPECT_EQ(idsAndNames(printers), QStringList({ "0 Libusb打印机", "1 Alpha", "2 Beta" }));
    // The carried-over queues keep their ids, names and connection states, so the comparison with
    // the registered list finds NoChange.
    EXPECT_EQ(storeops::printer_matching::checkPrinterModification(printers, registered),
        PrinterModification::NoChange);
}

} // namespace
