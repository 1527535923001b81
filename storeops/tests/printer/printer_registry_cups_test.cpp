#include "hostos/print/device_root.h"
#include "printer/printer_matching.h"
#include "printer/printer_registry.h"
#include "printer/system_printer_discovery.h"
#include "support/printer_records.h"
#include "support/settings_sandbox.h"
#include "testsupport/cups_test.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/raw_print_queue.h"
#include "testsupport/sysfs_tree.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <memory>

using storeops::PrinterRegistry;
using storeops::json_db::JsonDB;
using storeops::printer_matching::checkPrinterModification;
using storeops_test::idsAndNames;
using testsupport::LoopbackPrinter;
using testsupport::RawPrintQueue;
using toolbox::utility_enum::PrinterModification;
using toolbox::utility_enum::PrinterType;
using toolbox::utility_structs::PrinterInfo;

namespace {

constexpr int kSupportedVendor = 0x0416;
constexpr int kSupportedProduct = 0x5011;

// No libusb device reaches a test machine: the supported printer that the sysfs tree shows is taken
// as seen by libusb too. Everything else is the machine's: sysfs (the tree), CUPS (the private server).
class PluggedLibusbDiscovery : public storeops::SystemPrinterDiscovery
{
public:
    QList<hostos::print::PrintServics::LibusbDevice> supportedLibusbDevices() override
    {
        return { { kSupportedVendor, kSupportedProduct } };
    }
    bool hasLibusbPrinter() override { return true; }
};

// A USB printing-class printer, and a supported libusb printer that usblp serves too.
class UsbPrinters
{
public:
    UsbPrinters()
    {
        tree.addUsbDevice("1-1", 0x0fe6, 0x811e, "A1");
        tree.addUsbPrinter("1-1", 0);
        tree.addUsbDevice("1-2", kSupportedVendor, kSupportedProduct, "S1");
        tree.addUsbPrinter("1-2", 1);
        hostos::print::DeviceRoot::set(tree.root());
    }
    ~UsbPrinters() { hostos::print::DeviceRoot::set(QString()); }

    bool isValid() const { return tree.isValid(); }

private:
    testsupport::SysfsTree tree;
};

// Points this thread's CUPS requests at a server that is not there, as if cupsd were restarting.
class CupsServerAway
{
public:
    CupsServerAway() { cupsSetServer("/nonexistent/cups.sock"); }
    ~CupsServerAway() { cupsSetServer(nullptr); }
};

class PrinterRegistryCupsTest : public testsupport::CupsTest
{
protected:
    void SetUp() override
    {
        CupsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(usb.isValid());
        ASSERT_TRUE(sandbox.isValid());
        registry = std::make_unique<PrinterRegistry>(*store, discovery, [](const QMap<int, int>&) {});
    }

    LoopbackPrinter listener;
    UsbPrinters usb;
    SettingsSandbox sandbox;
    std::unique_ptr<JsonDB> store = std::make_unique<JsonDB>(sandbox.paths);
    PluggedLibusbDiscovery discovery;
    std::unique_ptr<PrinterRegistry> registry;
};

TEST_F(PrinterRegistryCupsTest, PrintersAreNumberedUsbFirstThenQueuesByName)
{
    // Made out of name order; other tests' queues ("kivra_test_...") sort after these two.
    RawPrintQueue beta(QString::fromLatin1(listener.deviceUri()), "Beta");
    RawPrintQueue alpha(QString::fromLatin1(listener.deviceUri()), "Alpha");
    ASSERT_TRUE(beta.isReady()) << beta.error().toStdString();
    ASSERT_TRUE(alpha.isReady()) << alpha.error().toStdString();

    const QList<PrinterInfo> printers = registry->collectPrinters();
    ASSERT_GE(printers.size(), 4);
    EXPECT_EQ(idsAndNames(printers.mid(0, 4)),
        QStringList({ "0 Usb打印支持1", "1 Libusb打印机", "2 Alpha", "3 Beta" }));
    EXPECT_EQ(printers[0].model(), "USB\\VID_0FE6&PID_811E\\A1");
    EXPECT_EQ(printers[2].type(), PrinterType::Network);
    EXPECT_TRUE(printers[2].isConnected()) << "a socket://127.0.0.1 queue answers the probe";
}

TEST_F(PrinterRegistryCupsTest, APassWithoutCupsKeepsTheQueuesAndEveryChoice)
{
    RawPrintQueue first(QString::fromLatin1(listener.deviceUri()));
    RawPrintQueue second(QString::fromLatin1(listener.deviceUri()));
    ASSERT_TRUE(first.isReady() && second.isReady());
    registry->updatePrinters(registry->collectPrinters());
    toolbox::utility_structs::ProfileInfo merchant;
    merchant.username = "merchant";
    const int profile = store->writer().addProfile(merchant);
    QMap<QString, int> ids;
    for (const PrinterInfo& printer : registry->printerInfoList())
        ids.insert(printer.name(), printer.id());
    ASSERT_TRUE(ids.contains(first.name()) && ids.contains(second.name()));
    ASSERT_TRUE(registry->enablePrinter(profile, ids.value(first.name())));
    ASSERT_TRUE(registry->enablePrinter(profile, ids.value(second.name())));
    const QByteArray appFile = SettingsSandbox::read(sandbox.appFile("Settings-App.json"));
    const QByteArray localFile = SettingsSandbox::read(sandbox.profileFile(profile, "Settings-Local.json"));

    {
        CupsServerAway away;
        QList<hostos::print::PrintServics::SystemPrinterInfo> queues;
        ASSERT_FALSE(hostos::print::PrintServics::printerInfo2List(queues)) << "CUPS still answers";
        const QList<PrinterInfo> collected = registry->collectPrinters();
        const QList<PrinterInfo> registered = registry->printerInfoList();
        EXPECT_EQ(checkPrinterModification(collected, registered), PrinterModification::NoChange);
        // Even when something else changed in that pass, the queues are replaced by themselves.
        registry->updatePrinters(collected);
    }
    EXPECT_EQ(SettingsSandbox::read(sandbox.appFile("Settings-App.json")), appFile);
    EXPECT_EQ(SettingsSandbox::read(sandbox.profileFile(profile, "Settings-Local.json")), localFile);

    registry->updatePrinters(registry->collectPrinters());
    QStringList enabled;
    for (const PrinterInfo& printer : registry->enabledPrinterInfoList(profile))
        enabled.append(printer.name());
    EXPECT_EQ(enabled, QStringList({ first.name(), second.name() }));
}

} // namespace
