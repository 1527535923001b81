/*
 * Each test writes settings JSON into a sandbox folder and then builds a fresh JsonDB over it,
 * reading the results only through the store's Browser. The fixture helpers place the installation
 * files (Settings-App, Settings-Basis) and each profile's Settings-Local. A test must write its
 * files before calling load(), because load() is what builds the store from disk. The cases pin
 * down several behaviours: how values fall back to defaults, when malformed elements are skipped,
 * which file each printer field comes from, and how over-limit copy counts are clamped and logged.
 */
#include "support/log_entries.h"
#include "support/settings_sandbox.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/print_cmd_formater.h>
#include <toolbox/utility_structs/print_copies.h>

#include <gtest/gtest.h>

using storeops::json_db::JsonDB;
using toolbox::utility_enum::PrinterSettingsMode;

namespace {

// Settings files as the store finds them at start-up; each test overrides what it looks at.
class JsonDBBrowser : public ::testing::Test
{
protected:
    // A fatal assertion here stops the test before any file is written into a sandbox that has no
    // usable folder.
    void SetUp() override { ASSERT_TRUE(box.isValid()); }

    const storeops::json_db::Browser& load()
    {
        // Each call replaces the previous store with one built from the files as they are now, so
        // a test can rewrite a file and load again.
        store = std::make_unique<JsonDB>(box.paths);
        return store->reader();
    }

    // An ASSERT inside a void helper only returns from the helper; the calling test keeps running
    // after a failed write, and gtest still records the failure.
    void app(const QByteArray& text)
    {
        ASSERT_TRUE(SettingsSandbox::write(box.appFile("Settings-App.json"), text));
    }
    void basis(const QByteArray& text)
    {
        ASSERT_TRUE(SettingsSandbox::write(box.appFile("Settings-Basis.json"), text));
    }
    void local(int id, const QByteArray& text)
    {
        ASSERT_TRUE(SettingsSandbox::write(box.profileFile(id, "Settings-Local.json"), text));
    }

    // Supplies the paths the store is built from, plus the per-profile file locations.
    SettingsSandbox box;
    // Holds the store from the latest load(); the Browser reference that load() returns is
    // obtained from it.
    std::unique_ptr<JsonDB> store;
};

TEST_F(JsonDBBrowser, ApiAndStartAddresses)
{
    struct Case
    {
        QByteArray app;
        QByteArray basis;
        QString apiUrl;
        QString startUrl;
    };
    const Case cases[] = {
        { "{}", R"({"capi_url": "https://b", "start_url": "https://b/s"})", "https://b/info", "https://b/s" },
        { R"({"basis": {"capi_url": "https://a", "start_url": "https://a/s"}})",
            R"({"capi_url": "https://b"})", "https://a/info", "https://a/s" },
        { R"({"basis": {"capi_url": ""}})", R"({"capi_url": "https://b"})", "https://b/info", "" },
        { "{}", "{}", "", "" },
        { "{}", R"({"capi_url": 5})", "", "" },
    };
    // The same fixture is reused, so each case overwrites both files before loading.
    for (const Case& c : cases) {
        app(c.app);
        basis(c.basis);
        const auto& browser = load();
        EXPECT_EQ(browser.apiUrl(QStringLiteral("info")), c.apiUrl)
            << c.app.constData() << c.basis.constData();
        EXPECT_EQ(browser.startUrl(), c.startUrl) << c.app.constData() << c.basis.constData();
    }
}

TEST_F(JsonDBBrowser, PrinterSettingsModeIsBasisOnlyForExactlyBasis)
{
    struct Case
    {
        QByteArray local;
        PrinterSettingsMode mode;
        const char* configText;
    };
    // Only the exact lowercase string "basis", or a missing key, gives Basis. "Basis" and the
    // number 0 both read as Advance, and the text in userConfig follows the enum.
    const Case cases[] = {
        { R"({"general": {"printerSettingsMode": "basis"}})", toolbox::utility_enum::Basis, "basis" },
        { R"({"general": {"printerSettingsMode": "Basis"}})", toolbox::utility_enum::Advance, "advance" },
        { R"({"general": {"printerSettingsMode": "advance"}})", toolbox::utility_enum::Advance, "advance" },
        { R"({"general": {"printerSettingsMode": 0}})", toolbox::utility_enum::Advance, "advance" },
        { R"({"general": {}})", toolbox::utility_enum::Basis, "basis" },
    };
    app(R"({"profiles": {"1": {"username": "a"}}})");
    for (const Case& c : cases) {
        local(1, c.local);
        const auto& browser = load();
        EXPECT_EQ(browser.printerSettingsMode(1), c.mode) << c.local.constData();
        EXPECT_EQ(browser.userConfig(1).printerSettingsMode, c.configText) << c.local.constData();
    }
}

TEST_F(JsonDBBrowser, ProxyAndResourceListsSkipMalformedElements)
{
    // Kept: p1, and p4, whose non-integer port reads as 0. Dropped: the bare string, the empty
    // object, p2 (string port) and p5 (numeric ip). Resources need both a filename and a sha1
    // string, so b.bin and 7 are dropped.
    basis(R"({"proxy_servers": [
        {"host": "p1", "ip": "10.0.0.1", "port": 8080},
        {"host": "p2", "ip": "10.0.0.2", "port": "8080"},
        "p3",
        {},
        {"host": "p4", "ip": "10.0.0.4", "port": 81.5},
        {"host": "p5", "ip": 5, "port": 1}
      ],
      "resources": [{"filename": "a.bin", "sha1": "AA"}, {"filename": "b.bin"}, 7, {"filename": "c", "sha1": "CC"}]})");
    const auto& browser = load();
    const auto proxies = browser.proxyServersInfo();
    ASSERT_EQ(proxies.size(), 2);
    EXPECT_EQ(proxies.at(0).host, "p1");
    EXPECT_EQ(proxies.at(0).ip, "10.0.0.1");
    EXPECT_EQ(proxies.at(0).port, 8080);
    EXPECT_EQ(proxies.at(1).host, "p4");
    EXPECT_EQ(proxies.at(1).port, 0);
    const auto files = browser.resourceFilesInfo();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files.at(0).filename, "a.bin");
    EXPECT_EQ(files.at(1).sha1, "CC");
}

TEST_F(JsonDBBrowser, PaperWidthComesFromTheInstallationsPrinter)
{
    // The basis width comes from installation printer "0" (80mm), while the copy counts come from
    // the profile's defaulePrinterProperties.
    app(R"({"profiles": {"1": {"username": "a"}, "2": {"username": "b"}},
            "print": {"printers": {"0": {"name": "Alpha", "width": "80mm"}, "3": {"name": "Gamma"}}}})");
    local(1, R"({"printers": {"defaulePrinterProperties": {"width": "58mm", "copiesCountOfOrder": 2},
                              "3": {"width": "80mm", "copiesCountOfOrder": 4}}})");
    local(2, R"({"printers": {"defaulePrinterProperties": {}}})");
    const auto& browser = load();

    const auto basisOne = browser.basisPrinterSettings(1);
    EXPECT_EQ(basisOne.width, "80mm");
    EXPECT_EQ(basisOne.copiesCountOfOrder, 2);
    // Copy counts the profile does not store default to 1.
    EXPECT_EQ(basisOne.copiesCountOfDineOrder, 1);
    const auto basisTwo = browser.basisPrinterSettings(2);
    // Profile 2's empty defaulePrinterProperties gives the default 58mm even though printer "0"
    // stores 80mm.
    EXPECT_EQ(basisTwo.width, "58mm") << "an empty basis entry keeps every default";
    const auto gamma = browser.printSettings(1, 3);
    EXPECT_EQ(gamma.width, "58mm") << "printer 3 stores no width; the profile's own width is never read";
    EXPECT_EQ(gamma.copiesCountOfOrder, 4);
}

TEST_F(JsonDBBrowser, EnabledPrintersNeedAStoredPrinter)
{
    // Installation printer "5" is an empty object and so is not listed as a printer.
    app(R"({"profiles": {"1": {"username": "a"}},
            "print": {"printers": {"0": {"name": "Alpha"}, "2": {"name": "Beta"}, "5": {}}}})");
    local(1, R"({"printers": {"defaulePrinterProperties": {"copiesCountOfOrder": 9},
                              "2": {"copiesCountOfOrder": 3}, "4": {"copiesCountOfOrder": 2}, "0": {}}})");
    const auto& browser = load();

    // Only numbered profile entries with content count as enabled. "0": {} and
    // defaulePrinterProperties are left out, while 4 is kept even though no printer 4 is stored.
    EXPECT_TRUE(browser.enabledPrintCopies(1).keys() == (QList<int> { 2, 4 }));
    // The enabled list also needs a stored printer, which leaves only printer 2.
    const auto enabled = browser.enabledPrinterList(1);
    ASSERT_EQ(enabled.size(), 1);
    EXPECT_EQ(enabled.first().id(), 2);
    EXPECT_EQ(enabled.first().name(), "Beta");
    EXPECT_EQ(enabled.first().printCopies().copiesCountOfOrder, 3);

    // With no stored printer the id reads as -1, but the profile entry still supplies isEnable and
    // its count of 2.
    const auto removed = browser.printerInfo(1, 4);
    EXPECT_EQ(removed.id(), -1);
    EXPECT_TRUE(removed.isEnable());
    EXPECT_EQ(removed.printCopies().copiesCountOfOrder, 2);
    const auto notEnabled = browser.printerInfo(1, 0);
    EXPECT_EQ(notEnabled.id(), 0);
    EXPECT_TRUE(notEnabled.isEnable()) << "an empty entry still exists";
    // The empty entry takes the default count of 1, not the 9 in defaulePrinterProperties.
    EXPECT_EQ(notEnabled.printCopies().copiesCountOfOrder, 1);

    EXPECT_EQ(browser.printerList().size(), 2) << "a stored printer without properties is no printer";
    EXPECT_EQ(browser.printerInfo(2).name(), "Beta");
    EXPECT_EQ(browser.printerInfo(5).id(), -1);
}

// A file written before the writers refused counts above the limit: each such count reads as the limit,
// with a log line, so that the printer's receipts still print instead of all failing.
TEST_F(JsonDBBrowser, StoredCopyCountsAboveTheLimitReadAsTheLimit)
{
    using toolbox::utility_structs::maxPrintCopies;
    // The log lines below give the limit as 50. Counts of 80, 51 and INT_MAX all exceed it, and
    // each must read back as 50 from every accessor.
    app(R"({"profiles": {"1": {"username": "a"}},
            "print": {"printers": {"0": {"name": "Alpha"}, "3": {"name": "Gamma"}}}})");
    local(1, R"({"printers": {"defaulePrinterProperties": {"copiesCountOfOrder": 80},
                              "3": {"copiesCountOfOrder": 50, "copiesCountOfDineOrder": 51,
                                    "copiesCountOfPhoneOrder": 2147483647}}})");
    // Created before load() so it collects what the store logs while the files are read.
    storeops_test::LogEntries log({ QStringLiteral("warning") });
    const auto& browser = load();

    const auto counts = [](const auto& record) {
        return QList<int> { record.copiesCountOfOrder, record.copiesCountOfDineOrder,
            record.copiesCountOfPhoneOrder };
    };
    const QList<int> gamma { maxPrintCopies, maxPrintCopies, maxPrintCopies };
    // Only the order count is stored in defaulePrinterProperties; the dine and phone counts take
    // the default 1.
    EXPECT_EQ(counts(browser.basisPrinterSettings(1)), (QList<int> { maxPrintCopies, 1, 1 }));
    EXPECT_EQ(counts(browser.printSettings(1, 3)), gamma);
    EXPECT_EQ(counts(browser.printCopies(1, 3)), gamma);
    EXPECT_EQ(counts(browser.enabledPrintCopies(1).value(3)), gamma);
    EXPECT_EQ(counts(browser.printerInfo(1, 3).printCopies()), gamma);
    EXPECT_EQ(counts(browser.enabledPrinterList(1).value(0).printCopies()), gamma);

    const QStringList entries = log.entries();
    // Printer 3 is read by several accessors above, so its lines may appear more than once.
    EXPECT_TRUE(
        entries.filter(QStringLiteral("profile 1, printer 3: 2147483647 copies stored, 50 read")).size() >= 1)
        << entries.join('\n').toStdString();
    EXPECT_TRUE(
        entries.filter(QStringLiteral("profile 1, printer 3: 51 copies stored, 50 read")).size() >= 1);
    // defaulePrinterProperties is read here only by basisPrinterSettings, which is called once, so
    // exactly one line is expected.
    EXPECT_TRUE(
        entries
            .filter(QStringLiteral("profile 1, printer defaulePrinterProperties: 80 copies stored, 50 read"))
            .size()
        == 1);
    EXPECT_TRUE(entries.filter(QStringLiteral(": 50 copies stored")).isEmpty()) << "the limit itself is kept";

    // The count read makes a receipt (the formatter refuses a count above the limit).
    toolbox::utility_structs::SummaryPrintSettings settings;
    // The clamped phone count (50) is passed to the formatter, which must produce a receipt for
    // it.
    settings.copiesCountOfOrder = browser.printCopies(1, 3).copiesCountOfPhoneOrder;
    const QString order = QStringLiteral(R"({"id": "1", "general": {"daySn": 7}, "user": {},
        "detail": {"groups": [{"name": "g", "type": "t", "items": [{"name": "面"}]}], "accounting": {}}})");
    EXPECT_FALSE(storeops::print_cmd_formater::formatOrder(
        QStringLiteral(R"({"name": "店"})"), order, toolbox::utility_enum::OrderType::Order, settings)
                     .isEmpty());
}

TEST_F(JsonDBBrowser, UnknownProfileReadsAsDefaults)
{
    // No files are written here, so every value comes from defaults.
    const auto& browser = load();
    const auto window = browser.windowInfo(42);
    EXPECT_FALSE(window.maximize);
    EXPECT_EQ(window.x, 0);
    EXPECT_EQ(window.y, 0);
    // The default window is 1008 by 665 at position 0,0 with zoom 100.
    EXPECT_EQ(window.width, 1008);
    EXPECT_EQ(window.height, 665);
    EXPECT_EQ(window.zoom_level, 100);
    // An id of -1 marks a profile that was not found, and the same goes for the tone at the end.
    EXPECT_EQ(browser.profileInfo(42).id, -1);
    EXPECT_EQ(browser.basisPrinterSettings(42).width, "58mm");
    EXPECT_EQ(browser.printCopies(42, 0).copiesCountOfDineOrder, 1);
    EXPECT_EQ(browser.currentTone().id, -1);
}

TEST_F(JsonDBBrowser, ProfilesWithoutUserNameAreNotListed)
{
    // The installation profile entries hold no usernames; the names come from each profile's
    // Settings-Local.
    app(R"({"profiles": {"1": {}, "2": {}, "3": {}}})");
    local(1, R"({"id": 1, "username": "", "general": {"isLaunchAfterSystemStartupEnabled": true}})");
    local(2, R"({"id": 2, "username": "b", "general": {"isLaunchAfterSystemStartupEnabled": false}})");
    local(3, R"({"id": 3, "username": "c"})");
    {
        const auto& browser = load();
        // Profile 1's empty username keeps it off the list, and its startup flag is ignored, yet
        // profileInfo still finds it.
        EXPECT_TRUE(browser.profilesMap() == (QMap<int, QString> { { 2, "b" }, { 3, "c" } }));
        EXPECT_FALSE(browser.hasAppLaunchAtStartUp());
        EXPECT_EQ(browser.profileInfo(1).id, 1);
    }
    // The braces above end the first browser reference before the next load() replaces store.
    local(3, R"({"id": 3, "username": "c", "general": {"isLaunchAfterSystemStartupEnabled": true}})");
    EXPECT_TRUE(load().hasAppLaunchAtStartUp());
}

TEST_F(JsonDBBrowser, TonesSettingsAndEnvValues)
{
    basis(
        R"({"version": "7", "tones": [{"id": 1, "name": "bell", "filepath": "t/1.wav"}, {"id": 2, "name": "horn"}]})");
    // The current tone is read from app general.tone rather than being looked up in the basis
    // list.
    app(R"({"sn": "SN", "general": {"tone": {"id": 2, "name": "horn"}},
            "print": {"fontStyle": "big", "printers": {}}})");
    ASSERT_TRUE(SettingsSandbox::write(box.appFile("Settings-Env.json"), R"({"lang": "zh", "n": 5})"));
    const auto& browser = load();
    EXPECT_EQ(browser.settingVersion(), "7");
    EXPECT_EQ(browser.sn(), "SN");
    const auto tones = browser.allTones();
    ASSERT_EQ(tones.size(), 2);
    EXPECT_EQ(tones.at(0).filepath, "t/1.wav");
    EXPECT_EQ(tones.at(1).name, "horn");
    EXPECT_EQ(browser.currentTone().id, 2);
    EXPECT_EQ(browser.globalPrintSettings().fontStyle, "big");
    // No pinyin key is written, so this default reads as true.
    EXPECT_TRUE(browser.globalPrintSettings().isConvertToPinyinEnabled);
    EXPECT_EQ(browser.getEnvSettings(QStringLiteral("lang")), "zh");
    // Only string values are returned; the number 5 reads as "", the same as a missing key.
    EXPECT_EQ(browser.getEnvSettings(QStringLiteral("n")), "");
    EXPECT_EQ(browser.getEnvSettings(QStringLiteral("missing")), "");
}

} // namespace
