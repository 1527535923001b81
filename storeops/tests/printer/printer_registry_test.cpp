#include "printer/printer_matching.h"
#include "printer/printer_registry.h"
#include "support/fake_printer_discovery.h"
#include "support/printer_records.h"
#include "support/settings_sandbox.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using storeops::PrinterRegistry;
using storeops::json_db::JsonDB;
using storeops::printer_matching::checkPrinterModification;
using storeops_test::idsAndNames;
using storeops_test::makePrinter;
using toolbox::utility_enum::PrinterModification;
using toolbox::utility_enum::PrinterType;
using toolbox::utility_structs::PrintCopies;
using toolbox::utility_structs::PrinterInfo;
using toolbox::utility_structs::PrinterSettings;
using toolbox::utility_structs::ProfileInfo;

namespace {

PrintCopies copies(int order, int dine, int phone)
{
    PrintCopies counts;
    counts.copiesCountOfOrder = order;
    counts.copiesCountOfDineOrder = dine;
    counts.copiesCountOfPhoneOrder = phone;
    return counts;
}

class PrinterRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.isValid());
        discovery.usbPrinters = { { 0x0fe6, 0x811e, "USB\\VID_0FE6&PID_811E\\A1" } };
        discovery.supported = { { 0x0416, 0x5011 } };
        discovery.libusbPlugged = true;
        discovery.queues
            = { makePrinter(-1, "Alpha", PrinterType::Local), makePrinter(-1, "Beta", PrinterType::Network) };
        openStore();
    }

    void openStore()
    {
        registry.reset();
        store = std::make_unique<JsonDB>(sandbox.paths);
        registry = std::make_unique<PrinterRegistry>(
            *store, discovery, [this](const QMap<int, int>& ids) { threadMoves.append(ids); });
    }

    int addProfile(const QString& name)
    {
        ProfileInfo profile;
        profile.username = name;
        return store->writer().addProfile(profile);
    }

    // One pass of the agent's printer monitor; the change it saw.
    int monitorPass()
    {
        const QList<PrinterInfo> collected = registry->collectPrinters();
        const int change = checkPrinterModification(collected, registry->printerInfoList());
        if (change != PrinterModification::NoChange)
            registry->updatePrinters(collected);
        return change;
    }

    SettingsSandbox sandbox;
    storeops_test::FakePrinterDiscovery discovery;
    std::unique_ptr<JsonDB> store;
    std::unique_ptr<PrinterRegistry> registry;
    QList<QMap<int, int>> threadMoves;
};

TEST_F(PrinterRegistryTest, APrinterThatGoesAwayTakesItsChoicesAndTheOthersMoveUp)
{
    ASSERT_EQ(monitorPass(), PrinterModification::PrinterConnected);
    EXPECT_EQ(idsAndNames(registry->printerInfoList()),
        QStringList({ "0 Usb打印支持1", "1 Libusb打印机", "2 Alpha", "3 Beta" }));
    const int first = addProfile("first");
    const int second = addProfile("second");
    const int unnamed = addProfile(QString());
    ASSERT_TRUE(registry->enablePrinter(unnamed, 3));
    ASSERT_TRUE(registry->enablePrinter(first, 3));
    ASSERT_TRUE(registry->updatePrinterSettings(first, 3, PrinterSettings { "80mm", 2, 2, 2 }));
    ASSERT_TRUE(registry->enablePrinter(first, 1));
    ASSERT_TRUE(registry->enablePrinter(second, 2));

    discovery.queues.removeFirst();
    EXPECT_EQ(monitorPass(), PrinterModification::PrinterDisconnected);

    EXPECT_EQ(idsAndNames(registry->printerInfoList()),
        QStringList({ "0 Usb打印支持1", "1 Libusb打印机", "2 Beta" }));
    const PrinterInfo beta = registry->printerInfo(first, 2);
    EXPECT_TRUE(beta.isEnable());
    EXPECT_EQ(beta.width(), "80mm");
    EXPECT_EQ(beta.printCopies().copiesCountOfOrder, 2);
    EXPECT_EQ(beta.printCopies().copiesCountOfDineOrder, 2);
    EXPECT_EQ(beta.printCopies().copiesCountOfPhoneOrder, 2);
    EXPECT_EQ(store->reader().enabledPrintCopies(first).keys(), QList<int>({ 1, 2 }));
    EXPECT_TRUE(store->reader().enabledPrintCopies(second).isEmpty()) << "Alpha is gone, and its choice";
    EXPECT_EQ(store->reader().enabledPrintCopies(unnamed).keys(), QList<int>({ 2 }));
    ASSERT_EQ(threadMoves.size(), 2);
    EXPECT_EQ(threadMoves.last(), (QMap<int, int> { { 0, 0 }, { 1, 1 }, { 2, 3 } }));

    // What the files hold is what a restarted agent sees.
    openStore();
    EXPECT_EQ(idsAndNames(registry->printerInfoList()),
        QStringList({ "0 Usb打印支持1", "1 Libusb打印机", "2 Beta" }));
    EXPECT_EQ(registry->printerInfo(first, 2).printCopies().copiesCountOfOrder, 2);
    EXPECT_EQ(store->reader().enabledPrintCopies(first).keys(), QList<int>({ 1, 2 }));
}

TEST_F(PrinterRegistryTest, ASpoolerThatCannotBeAskedChangesNothing)
{
    ASSERT_EQ(monitorPass(), PrinterModification::PrinterConnected);
    const int profile = addProfile("merchant");
    ASSERT_TRUE(registry->enablePrinter(profile, 2));
    ASSERT_TRUE(registry->enablePrinter(profile, 3));
    ASSERT_TRUE(store->writer().updatePrintCopies(profile, 3, copies(2, 3, 4)));
    const QByteArray appFile = SettingsSandbox::read(sandbox.appFile("Settings-App.json"));
    const QByteArray localFile = SettingsSandbox::read(sandbox.profileFile(profile, "Settings-Local.json"));

    discovery.spoolerAnswers = false;
    EXPECT_EQ(monitorPass(), PrinterModification::NoChange);
    EXPECT_EQ(SettingsSandbox::read(sandbox.appFile("Settings-App.json")), appFile);
    EXPECT_EQ(SettingsSandbox::read(sandbox.profileFile(profile, "Settings-Local.json")), localFile);

    // A USB printer plugged in during that pass still changes the list: the queues stay, one id on.
    discovery.usbPrinters.append({ 0x0fe6, 0x811e, "USB\\VID_0FE6&PID_811E\\A2" });
    EXPECT_EQ(monitorPass(), PrinterModification::PrinterConnected);
    EXPECT_EQ(idsAndNames(registry->printerInfoList()),
        QStringList({ "0 Usb打印支持1", "1 Usb打印支持2", "2 Libusb打印机", "3 Alpha", "4 Beta" }));
    EXPECT_EQ(store->reader().enabledPrintCopies(profile).keys(), QList<int>({ 3, 4 }));
    EXPECT_EQ(store->reader().printCopies(profile, 4).copiesCountOfPhoneOrder, 4);
}

TEST_F(PrinterRegistryTest, EnablingWritesTheDefaultsOnlyForRegisteredPrinters)
{
    ASSERT_EQ(monitorPass(), PrinterModification::PrinterConnected);
    const int profile = addProfile("merchant");
    EXPECT_FALSE(registry->enablePrinter(profile, 9));
    EXPECT_TRUE(store->reader().enabledPrintCopies(profile).isEmpty());

    ASSERT_TRUE(registry->enablePrinter(profile, 2));
    const PrinterSettings settings = registry->printerSettings(profile, 2);
    EXPECT_EQ(settings.copiesCountOfOrder, 1);
    EXPECT_EQ(settings.copiesCountOfDineOrder, 1);
    EXPECT_EQ(settings.copiesCountOfPhoneOrder, 1);
    EXPECT_EQ(
        store->profiles().toString(4, "1", "local", "printers", "2").contains("\"width\": \"58mm\""), true);

    registry->disableAllPrinter(profile);
    EXPECT_TRUE(registry->enabledPrinterInfoList(profile).isEmpty());
}

TEST_F(PrinterRegistryTest, PrinterSettingsNeedAnExistingProfile)
{
    ASSERT_EQ(monitorPass(), PrinterModification::PrinterConnected);
    const QByteArray appFile = SettingsSandbox::read(sandbox.appFile("Settings-App.json"));
    EXPECT_FALSE(registry->updatePrinterSettings(7, 2, PrinterSettings { "80mm", 3, 3, 3 }));
    EXPECT_EQ(SettingsSandbox::read(sandbox.appFile("Settings-App.json")), appFile);

    // A printer the profile does not print on gets only its width.
    const int profile = addProfile("merchant");
    EXPECT_TRUE(registry->updatePrinterSettings(profile, 2, PrinterSettings { "80mm", 3, 3, 3 }));
    EXPECT_EQ(registry->printerInfoList().at(2).width(), "80mm");
    EXPECT_TRUE(store->reader().enabledPrintCopies(profile).isEmpty());
}

// The printer monitor renumbers while the request thread changes choices; every file stays whole.
TEST_F(PrinterRegistryTest, RenumberingAndChoicesFromTwoThreads)
{
    const int profile = addProfile("merchant");
    std::atomic<bool> running { true };
    std::thread requests([&] {
        while (running) {
            for (const PrinterInfo& printer : registry->printerInfoList())
                registry->enablePrinter(profile, printer.id());
            registry->enabledPrinterInfoList(profile);
            registry->disableAllPrinter(profile);
        }
    });
    for (int pass = 0; pass < 40; ++pass) {
        if (pass % 2 == 0)
            discovery.queues.removeFirst();
        else
            discovery.queues.prepend(makePrinter(-1, "Alpha", PrinterType::Local));
        monitorPass();
    }
    running = false;
    requests.join();

    EXPECT_EQ(idsAndNames(registry->printerInfoList()),
        QStringList({ "0 Usb打印支持1", "1 Libusb打印机", "2 Alpha", "3 Beta" }));
    for (const QString& file :
        { sandbox.appFile("Settings-App.json"), sandbox.profileFile(profile, "Settings-Local.json") })
        EXPECT_FALSE(SettingsSandbox::json(file).nodeExist(1, "unreadable")) << file.toStdString();
}

} // namespace
