#include "support/core_application.h"
#include "printer/supported_libusb_list.h"

#include <storeops/printer/printer.h>

#include <hostos/print/device_root.h>
#include <packreader/res_loader.h>
#include <testsupport/sysfs_tree.h>
#include <testsupport/zip_pack.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using hostos::print::Document;
using hostos::print::PrintServics;
using storeops::Printer;
using toolbox::utility_structs::PrinterInfo;

namespace {

using Devices = QList<PrintServics::LibusbDevice>;

QString text(const Devices& devices)
{
    QStringList pairs;
    for (const PrintServics::LibusbDevice& device : devices)
        pairs << QStringLiteral("%1:%2")
                     .arg(device.vendorId, 4, 16, QLatin1Char('0'))
                     .arg(device.productId, 4, 16, QLatin1Char('0'));
    return pairs.join(QLatin1Char(' '));
}

TEST(SupportedLibusbListTest, Lines)
{
    struct Case
    {
        const char* name;
        const char* list;
        const char* devices;
    };
    const Case cases[] = {
        { "spaces around both ids", " 0416 , 5011 ", "0416:5011" },
        { "several lines, CR LF and empty lines", "0416,5011\r\n\r\n04b8,0202\n", "0416:5011 04b8:0202" },
        { "three parts", "0416,5011,1", "" },
        { "one part", "0416", "" },
        { "vendor not hexadecimal", "04g6,5011\n0483,5720", "0483:5720" },
        { "empty product", "0416,", "" },
        { "beyond 16 bits", "10416,5011", "" },
        { "0x prefix", "0x0416,0x5011", "0416:5011" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(storeops::parseSupportedLibusbDevices(QString::fromLatin1(c.list))),
            QString::fromLatin1(c.devices))
            << c.name;
}

TEST(SupportedLibusbListTest, ReadFromTheDriversPack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString withList = dir.filePath(QStringLiteral("drivers.pak"));
    const QString withoutList = dir.filePath(QStringLiteral("other.pak"));
    ASSERT_TRUE(testsupport::writePack(
        withList, { { QStringLiteral("libusb/supported"), "0416,5011\n0483,5720\n" } }));
    ASSERT_TRUE(testsupport::writePack(withoutList, { { QStringLiteral("libusb/other"), "0416,5011\n" } }));

    EXPECT_EQ(text(storeops::readSupportedLibusbDevices(*resource::ResLoader::get(withList))),
        QStringLiteral("0416:5011 0483:5720"));
    EXPECT_TRUE(storeops::readSupportedLibusbDevices(*resource::ResLoader::get(withoutList)).isEmpty());
}

// The device scans read this tree while the test runs.
class SupportedUsbDeviceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(tree.isValid());
        hostos::print::DeviceRoot::set(tree.root());
    }

    void TearDown() override { hostos::print::DeviceRoot::set(QString()); }

    testsupport::SysfsTree tree;
};

TEST_F(SupportedUsbDeviceTest, PresentDeviceOfTheBuiltListIsFound)
{
    tree.addUsbDevice(QStringLiteral("1-2"), 0x046d, 0xc52b);
    tree.addUsbDevice(QStringLiteral("1-1"), 0x0416, 0x5011, QStringLiteral("P1"));

    PrintServics::LibusbDevice found;
    ASSERT_TRUE(storeops::hasSupportedUsbDevice(found));
    EXPECT_EQ(found.vendorId, 0x0416);
    EXPECT_EQ(found.productId, 0x5011);
    EXPECT_FALSE(storeops::supportedLibusbDevices().isEmpty());
}

TEST_F(SupportedUsbDeviceTest, NoSupportedDevicePresent)
{
    tree.addUsbDevice(QStringLiteral("1-2"), 0x046d, 0xc52b);

    PrintServics::LibusbDevice found { 1, 2 };
    EXPECT_FALSE(storeops::hasSupportedUsbDevice(found));
    EXPECT_EQ(found.vendorId, 1);
    EXPECT_EQ(found.productId, 2);
}

TEST(LibusbPrintTest, OnlyLibusbRecordsWithAPluggedInPrinterPrint)
{
    ensureCoreApplication();
    const QByteArray bytes("receipt");
    const Document document(bytes.constData(), bytes.size());
    PrinterInfo printer;
    printer.setType(toolbox::utility_enum::Local);
    EXPECT_FALSE(Printer::printDocByUsbPrinter(printer, document));

    {
        std::lock_guard<std::recursive_mutex> scanGuard(PrintServics::libusbMutex());
        if (storeops::findSupportedLibusbDevice())
            GTEST_SKIP() << "a supported USB receipt printer is plugged into this machine";
    }
    printer.setType(toolbox::utility_enum::Libusb);
    EXPECT_FALSE(Printer::printDocByUsbPrinter(printer, document));
    EXPECT_FALSE(Printer::isConnected(printer));
}

} // namespace
