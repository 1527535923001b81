/*
 * Drives the agent's printer operations through OperationsTest's call helper: enabling and
 * disabling, per-printer and basis settings, the basis/advance mode, the lists, the basis printer,
 * global settings and refused arguments. SetUp gives each test a fresh profile, and
 * storePrinters(n) fills the store with printers whose ids run from 0. PresentPrinters replaces
 * the machine's present printers with a fake sysfs tree and an unreachable CUPS socket for its
 * lifetime, so basis-printer lookups see only the USB devices a test adds. Replies are checked by
 * their JSON results, or with isEmptyReply where the arguments are refused.
 */
#include "support/operations_fixture.h"

#include "testsupport/sysfs_tree.h"

#include <hostos/print/device_root.h>
#include <storeops/printer/printer_manager.h>
#include <toolbox/kivra_path_info.h>
#include <toolbox/utility_structs/global_print_settings.h>
#include <toolbox/utility_structs/print_copies.h>
#include <toolbox/utility_structs/printer_info.h>
#include <toolbox/utility_structs/printer_settings.h>

#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <cups/cups.h>

using namespace agent_test;
using storeops::PrinterManager;
using toolbox::utility_structs::PrinterInfo;
using toolbox::utility_structs::PrinterSettings;

namespace {

// Each printer arrives in a reply as a JSON string, not as an object, so it is parsed from the
// string.
PrinterInfo printerOf(const QJsonValue& result)
{
    return PrinterInfo::fromJson(result.toString());
}

// Expected settings are compared through toJson, so the width and all three counts must match.
PrinterSettings settings(const QString& width, int order, int dine, int phone)
{
    PrinterSettings value;
    value.width = width;
    value.copiesCountOfOrder = order;
    value.copiesCountOfDineOrder = dine;
    value.copiesCountOfPhoneOrder = phone;
    return value;
}

toolbox::utility_structs::PrintCopies copies(int order, int dine, int phone)
{
    toolbox::utility_structs::PrintCopies value;
    value.copiesCountOfOrder = order;
    value.copiesCountOfDineOrder = dine;
    value.copiesCountOfPhoneOrder = phone;
    return value;
}

// Every settings file with its bytes.
QMap<QString, QByteArray> storeFiles()
{
    // Keys are full paths under the appdata directory, subfolders included. Files that fail to
    // open are left out, so comparing two snapshots shows any write, added file or removed file
    // among the readable ones.
    QMap<QString, QByteArray> files;
    QDirIterator it(toolbox::kivraPathInfo()->appdataDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(file.fileName(), file.readAll());
    }
    return files;
}

// What the machine shows as present printers: the sysfs tree's USB printers and no CUPS queue at all (this
// thread's CUPS requests go to a server that is not there, and other tests' queues stay out of sight).
class PresentPrinters
{
public:
    // The member tree is built before this body runs, so its root already exists when DeviceRoot
    // is pointed at it.
    PresentPrinters()
    {
        hostos::print::DeviceRoot::set(tree.root());
        cupsSetServer("/nonexistent/cups.sock");
    }
    // Resets the CUPS server to its default and DeviceRoot to an empty path, so they do not carry
    // over to later tests.
    ~PresentPrinters()
    {
        cupsSetServer(nullptr);
        hostos::print::DeviceRoot::set(QString());
    }

    testsupport::SysfsTree tree;
};

class PrinterOperations : public OperationsTest
{
protected:
    // When the profile cannot be added, the ASSERT stops the test before its body runs.
    void SetUp() override
    {
        OperationsTest::SetUp();
        profile = addProfile(QStringLiteral("shop"));
        ASSERT_GT(profile, 0);
    }

    int profile = -1;
};

} // namespace

TEST_F(PrinterOperations, PrinterListMarksTheProfilesPrintersWithItsSettings)
{
    // Printers 0 to 2 are stored and only printer 1 is enabled; printer 0 keeps the defaults 58mm
    // and 1/1/1.
    storePrinters(3);
    ASSERT_EQ(results(call("enablePrinter", { profile, 1 })), (QJsonArray { true }));
    const PrinterSettings chosen = settings(QStringLiteral("80mm"), 2, 3, 4);
    ASSERT_EQ(results(call("setPrinterSettings", { profile, 1, chosen.toJson() })), (QJsonArray { true }));

    const QJsonArray list = results(call("getPrinterList", { profile }));
    ASSERT_EQ(list.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const PrinterInfo printer = printerOf(list[i]);
        EXPECT_EQ(printer.id(), i);
        EXPECT_EQ(printer.isEnable(), i == 1) << i;
    }
    EXPECT_EQ(printerOf(list[1]).printSettings().toJson(), chosen.toJson());
    EXPECT_EQ(printerOf(list[0]).printSettings().toJson(), settings("58mm", 1, 1, 1).toJson());

    // The advance mode lists only the enabled printer, with the profile's settings.
    ASSERT_EQ(results(call("setPrinterSettingsMode", { profile, "advance" })), (QJsonArray { true }));
    const QJsonArray enabled = results(call("getEnabledPrinterList", { profile }));
    ASSERT_EQ(enabled.size(), 1);
    EXPECT_EQ(printerOf(enabled[0]).id(), 1);
    EXPECT_EQ(printerOf(enabled[0]).printSettings().toJson(), chosen.toJson());
}

// In basis mode the width comes from printer 0's own record (80mm), while the counts come from the
// profile's basis copies (3, 2, 5).
TEST_F(PrinterOperations, BasisModeListsTheFirstStoredPrinterWithItsOwnWidthAndTheBasisCounts)
{
    EXPECT_TRUE(results(call("getEnabledPrinterList", { profile })).isEmpty()) << "no stored printer";
    storePrinters(2);
    ASSERT_TRUE(PrinterManager::updatePrinterWidth(0, QStringLiteral("80mm")));
    ASSERT_TRUE(PrinterManager::setBasisPrintCopies(profile, copies(3, 2, 5)));

    const QJsonArray list = results(call("getEnabledPrinterList", { profile }));
    ASSERT_EQ(list.size(), 1);
    const PrinterInfo printer = printerOf(list[0]);
    EXPECT_EQ(printer.id(), 0);
    EXPECT_EQ(printer.printSettings().toJson(), settings("80mm", 3, 2, 5).toJson());
    EXPECT_EQ(results(call("getPrinterSettingsMode", { profile })), (QJsonArray { "basis" }));
}

TEST_F(PrinterOperations, SettingsModeTextsAreExact)
{
    storePrinters(2);
    ASSERT_EQ(results(call("enablePrinter", { profile, 0 })), (QJsonArray { true }));
    ASSERT_EQ(results(call("enablePrinter", { profile, 1 })), (QJsonArray { true }));

    EXPECT_EQ(results(call("setPrinterSettingsMode", { profile, "advance" })), (QJsonArray { true }));
    EXPECT_EQ(PrinterManager::enabledPrinterInfoList(profile).size(), 2) << "advance keeps the choices";
    EXPECT_EQ(results(call("getPrinterSettingsMode", { profile })), (QJsonArray { "advance" }));

    // Any other text, letter case included, is no mode: nothing is stored and nothing disabled.
    const QMap<QString, QByteArray> before = storeFiles();
    // The texts tried are capitalised, upper-case, empty, and "basis" with a trailing space; each
    // must answer [false] and leave every file byte-identical.
    for (const char* text : { "Basis", "ADVANCE", "", "basis " }) {
        EXPECT_EQ(results(call("setPrinterSettingsMode", { profile, text })), (QJsonArray { false })) << text;
    }
    EXPECT_EQ(storeFiles(), before);

    EXPECT_EQ(results(call("setPrinterSettingsMode", { profile, "basis" })), (QJsonArray { true }));
    EXPECT_TRUE(PrinterManager::enabledPrinterInfoList(profile).isEmpty()) << "basis disables every printer";
    EXPECT_EQ(results(call("getPrinterSettingsMode", { profile })), (QJsonArray { "basis" }));

    // An unknown profile, 99, gets an empty reply rather than [false].
    EXPECT_TRUE(isEmptyReply(call("setPrinterSettingsMode", { 99, "basis" })));
}

TEST_F(PrinterOperations, RefusedArgumentsAndUnknownPrinters)
{
    storePrinters(1);
    const QString printerSettings = settings("80mm", 1, 1, 1).toJson();
    // Rows marked true come with no results and rows marked false list the expected results.
    // Enabling the unstored printer 7 answers [false], while profile 99 or a text where a number
    // belongs is refused outright.
    const CallCase cases[] = {
        { "enablePrinter", { profile, "x" }, true, {} },
        { "enablePrinter", { "x", 0 }, true, {} },
        { "enablePrinter", { 99, 0 }, true, {} },
        { "enablePrinter", { profile, 7 }, false, { false } },
        { "disablePrinter", { 99, 0 }, true, {} },
        { "disablePrinter", { profile }, true, {} },
        { "setPrinterSettings", { profile, 0, "" }, true, {} },
        { "setPrinterSettings", { profile, "x", printerSettings }, true, {} },
        { "setPrinterSettings", { 99, 0, printerSettings }, false, { false } },
        { "getPrinter", { profile, "x" }, true, {} },
        { "getPrinterList", {}, true, {} },
        { "getPrinterList", { 99 }, true, {} },
        { "getEnabledPrinterList", { 99 }, true, {} },
        { "getBasisPrinter", { 99 }, true, {} },
        { "getPrinterSettingsMode", { "x" }, true, {} },
        { "setBasisPrinterSettings", { 99, printerSettings }, true, {} },
        { "setBasisPrinterSettings", { profile, "" }, true, {} },
        { "setPrinterGlobalSettings", { profile, "" }, false, { false } },
    };
    for (const CallCase& c : cases)
        expectReply(c);
    // A printer that is not stored is answered with the default record; the profile is not looked up.
    const QJsonArray unknown = results(call("getPrinter", { 99, 5 }));
    ASSERT_EQ(unknown.size(), 1);
    EXPECT_EQ(printerOf(unknown[0]).id(), -1);
    // The mode of an unknown profile still reads as "basis".
    EXPECT_EQ(results(call("getPrinterSettingsMode", { 99 })), (QJsonArray { "basis" }));
}

TEST_F(PrinterOperations, EnablingDisablingAndReadingOnePrinter)
{
    storePrinters(2);
    EXPECT_EQ(results(call("enablePrinter", { profile, 1 })), (QJsonArray { true }));
    const QJsonArray one = results(call("getPrinter", { profile, 1 }));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(printerOf(one[0]).name(), QStringLiteral("printer 1"));
    EXPECT_EQ(results(call("disablePrinter", { profile, 1 })), (QJsonArray { true }));
    EXPECT_TRUE(PrinterManager::enabledPrinterInfoList(profile).isEmpty());
}

TEST_F(PrinterOperations, BasisSettingsStoreTheWidthOnPrinterZeroOnly)
{
    const QString basis = settings("80mm", 2, 3, 4).toJson();
    // No printer 0: the counts are kept all the same.
    EXPECT_EQ(results(call("setBasisPrinterSettings", { profile, basis })), (QJsonArray { true }));
    EXPECT_EQ(PrinterManager::basisPrinterSettings(profile).copiesCountOfDineOrder, 3);

    storePrinters(1);
    // The profile id is passed here as a string, and the call still succeeds, writing the width
    // onto printer 0.
    EXPECT_EQ(
        results(call("setBasisPrinterSettings", { QString::number(profile), basis })), (QJsonArray { true }));
    EXPECT_EQ(PrinterManager::printerInfoList().value(0).width(), QStringLiteral("80mm"));
}

TEST_F(PrinterOperations, GlobalSettingsReadOnlyTheirSecondArgument)
{
    toolbox::utility_structs::GlobalPrintSettings global;
    global.isPrintBarcodeEnabled = true;
    global.fontStyle = QStringLiteral("large");
    // The first argument is "anything" and the read uses 12345, so neither call depends on the
    // profile.
    EXPECT_EQ(
        results(call("setPrinterGlobalSettings", { "anything", global.toJson() })), (QJsonArray { true }));
    EXPECT_EQ(results(call("getPrinterGlobalSettings", { 12345 })), (QJsonArray { global.toJson() }));
}

TEST_F(PrinterOperations, NoPrinterPresent)
{
    PresentPrinters present;
    ASSERT_TRUE(present.tree.isValid());
    // With an empty tree and no reachable CUPS server, no printer is present, so there is no basis
    // printer and the lookup gets an empty reply.
    EXPECT_TRUE(isEmptyReply(call("getBasisPrinter", { profile })));
    EXPECT_EQ(results(call("hasBasisPrinter")), (QJsonArray { false }));
}

TEST_F(PrinterOperations, TheBasisPrinterIsTheFirstPresentOneInTheBasisSettings)
{
    PresentPrinters present;
    // One USB device at "1-1" with a printer under it is the only present printer; it is expected
    // as the basis printer with the default 58mm width and the basis counts 2, 1, 3.
    present.tree.addUsbDevice(QStringLiteral("1-1"), 0x0fe6, 0x811e, QStringLiteral("A1"));
    present.tree.addUsbPrinter(QStringLiteral("1-1"), 0);
    ASSERT_TRUE(PrinterManager::setBasisPrintCopies(profile, copies(2, 1, 3)));

    EXPECT_EQ(results(call("hasBasisPrinter")), (QJsonArray { true }));
    const QJsonArray basis = results(call("getBasisPrinter", { profile }));
    ASSERT_EQ(basis.size(), 1);
    const PrinterInfo printer = printerOf(basis[0]);
    EXPECT_EQ(printer.type(), toolbox::utility_enum::PrinterType::UsbPrintSupport);
    EXPECT_EQ(printer.printSettings().toJson(), settings("58mm", 2, 1, 3).toJson());
}
