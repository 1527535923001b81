#include "printer/printer_matching.h"
#include "support/printer_records.h"

#include <gtest/gtest.h>

using storeops::printer_matching::checkPrinterModification;
using storeops::printer_matching::newToOldIds;
using storeops_test::makePrinter;
using toolbox::utility_enum::PrinterModification;
using toolbox::utility_enum::PrinterType;
using toolbox::utility_structs::PrinterInfo;

namespace {

PrinterInfo queue(const QString& name, bool connected = true, PrinterType type = PrinterType::Local)
{
    return makePrinter(-1, name, type, connected);
}

PrinterInfo usbClass(const QString& instanceId)
{
    return makePrinter(-1, "Usb打印支持1", PrinterType::UsbPrintSupport, true, instanceId);
}

PrinterInfo libusb()
{
    return makePrinter(-1, "Libusb打印机", PrinterType::Libusb);
}

struct ModificationCase
{
    const char* what;
    QList<PrinterInfo> registered;
    QList<PrinterInfo> current;
    int expected;
};

constexpr int kGone = PrinterModification::PrinterDisconnected;
constexpr int kNew = PrinterModification::PrinterConnected;

TEST(PrinterMatching, ModificationBits)
{
    const ModificationCase cases[] = {
        { "nothing anywhere", {}, {}, 0 },
        { "same queues", { queue("Alpha"), queue("Beta") }, { queue("Alpha"), queue("Beta") }, 0 },
        { "queue lost its connection", { queue("Alpha", true) }, { queue("Alpha", false) }, kGone },
        { "queue got its connection", { queue("Alpha", false) }, { queue("Alpha", true) }, kNew },
        { "queue added", { queue("Alpha") }, { queue("Alpha"), queue("Beta") }, kNew },
        { "queue removed", { queue("Alpha"), queue("Beta") }, { queue("Beta") }, kGone },
        { "queue replaced", { queue("Alpha") }, { queue("Beta") }, kGone | kNew },
        { "every queue gone", { queue("Alpha") }, {}, kGone },
        { "local became network", { queue("Alpha") }, { queue("Alpha", true, PrinterType::Network) },
            kGone | kNew },
        { "network lost its connection", { queue("N", true, PrinterType::Network) },
            { queue("N", false, PrinterType::Network) }, kGone },
        { "libusb plugged in", {}, { libusb() }, kNew },
        { "libusb unplugged", { libusb() }, {}, kGone },
        { "only libusb presence counts", { libusb() }, { libusb(), libusb() }, 0 },
        { "printing-class printer kept", { usbClass("USB\\A") }, { usbClass("USB\\A") }, 0 },
        { "printing-class printer swapped", { usbClass("USB\\A") }, { usbClass("USB\\B") }, kGone | kNew },
        { "printing-class connection is not tracked", { usbClass("USB\\A") },
            { makePrinter(-1, "x", PrinterType::UsbPrintSupport, false, "USB\\A") }, 0 },
        { "changes of several types add up", { libusb(), queue("Alpha") },
            { queue("Alpha"), usbClass("USB\\A") }, kGone | kNew },
    };
    for (const ModificationCase& c : cases)
        EXPECT_EQ(checkPrinterModification(c.current, c.registered), c.expected) << c.what;
}

TEST(PrinterMatching, CollectedPrintersKeepTheIdsOfTheRegisteredOnesTheyAre)
{
    const QList<PrinterInfo> registered = {
        makePrinter(0, "Usb打印支持1", PrinterType::UsbPrintSupport, true, "USB\\A"),
        makePrinter(1, "Libusb打印机", PrinterType::Libusb),
        makePrinter(2, "Alpha", PrinterType::Local),
        makePrinter(3, "Beta", PrinterType::Network),
        makePrinter(4, "Gamma", PrinterType::Local),
    };
    const QList<PrinterInfo> collected = {
        makePrinter(0, "Libusb打印机", PrinterType::Libusb),
        makePrinter(1, "Beta", PrinterType::Network),
        makePrinter(2, "Delta", PrinterType::Local),
        makePrinter(3, "Gamma", PrinterType::Network),
    };
    const QMap<int, int> expected = { { 0, 1 }, { 1, 3 } };
    EXPECT_EQ(newToOldIds(registered, collected), expected);
}

} // namespace
