/*
 * Checks how the store's writers put changes on disk: file and folder modes, every writer reaching
 * its file, and refusals that write nothing. It also covers copy-count limits, writes cut short by
 * a size limit, Batch holding writes back until its commit, and the JSON check in saveJsonFile.
 * The fixture makes a store and profile 1 before each test, so writers can address profile 1 at
 * once.
 */
#include "support/file_size_limit.h"
#include "support/settings_sandbox.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_batch.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using storeops::json_db::Batch;
using storeops::json_db::JsonDB;
using namespace toolbox::utility_structs;

namespace {

// box is declared before store, so store is destroyed first while the sandbox's folders still
// exist. The store is built in SetUp only after the sandbox is known to be valid.
class JsonDBSaving : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(box.isValid());
        store = std::make_unique<JsonDB>(box.paths);
        ProfileInfo profile;
        profile.username = QStringLiteral("a");
        profile.ksid = QStringLiteral("secret");
        ASSERT_EQ(store->writer().addProfile(profile), 1);
    }

    // Gives a local printer with just an id and a name, enough for the writers that need a
    // PrinterInfo.
    PrinterInfo printer(int id, const QString& name) const
    {
        PrinterInfo info;
        info.setID(id);
        info.setName(name);
        info.setType(toolbox::utility_enum::Local);
        return info;
    }

    SettingsSandbox box;
    std::unique_ptr<JsonDB> store;
};

TEST_F(JsonDBSaving, NewFilesAndFoldersAreOwnerOnly)
{
    // The env value makes the Settings-Env.json file exist, so that all four files can have their
    // modes checked.
    ASSERT_TRUE(store->writer().setEnvSettings(QStringLiteral("k"), QStringLiteral("v")));
    for (const QString& file : { box.appFile("Settings-App.json"), box.appFile("Settings-Env.json"),
             box.profileFile(1, "Settings-Local.json"), box.profileFile(1, "Settings-Runtime.json") })
        EXPECT_EQ(SettingsSandbox::mode(file), 0600u) << file.toStdString();
    for (const QString& folder : { box.paths.profilesDir, box.paths.profileDir(1) })
        EXPECT_EQ(SettingsSandbox::mode(folder), 0700u) << folder.toStdString();
}

// Every change is on disk when its operation returns: a second store on the same folders reads it.
TEST_F(JsonDBSaving, EveryWriterReachesTheFile)
{
    auto& updater = store->writer();
    ASSERT_TRUE(updater.addPrinter(printer(0, "Alpha")));
    ASSERT_TRUE(updater.addPrinter(printer(1, "Beta")));
    ASSERT_TRUE(updater.updatePrinterWidth(1, QStringLiteral("80mm")));
    // Removing printer 0 leaves only "Beta", which is the single printer the reloaded list must
    // hold.
    ASSERT_TRUE(updater.removePrinter(0));
    PrinterSettings enabled;
    ASSERT_TRUE(updater.enablePrinter(1, 1, enabled));
    // As the reload checks show, the second value is the dine-order copy count and the third the
    // phone-order count. Here phone is 4, and in the basis settings below dine is 6.
    ASSERT_TRUE(updater.updatePrintCopies(1, 1, { 2, 3, 4 }));
    ASSERT_TRUE(updater.setBasisPrinterSettings(1, { 5, 6, 7 }));
    ASSERT_TRUE(updater.setPrinterSettingsMode(1, toolbox::utility_enum::Advance));
    GlobalPrintSettings global;
    global.fontStyle = QStringLiteral("big");
    global.isPrintBarcodeEnabled = true;
    ASSERT_TRUE(updater.setPrinterGlobalSettings(global));
    ToneInfo tone;
    tone.id = 3;
    tone.name = QStringLiteral("bell");
    ASSERT_TRUE(updater.setCurrentTone(tone));
    ASSERT_TRUE(updater.setSN(QStringLiteral("SN-1")));
    ASSERT_TRUE(updater.setEnvSettings(QStringLiteral("lang"), QStringLiteral("zh")));
    UserConfig config;
    config.closeButtonAction = QStringLiteral("minimize");
    config.isDevelopModelEnable = true;
    config.isLaunchAfterSystemStartupEnabled = false;
    config.printerSettingsMode = QStringLiteral("advance");
    ASSERT_TRUE(updater.updateUserConfig(1, config));
    // The braced values set maximize to true, width to 800 and zoom_level to 125, the fields
    // checked after the reload.
    WindowInfo window { true, 1, 2, 800, 600, 125 };
    ASSERT_TRUE(updater.updateWindowInfo(1, window));

    // A second store on the same paths reads only what the first one saved, so each value below
    // proves a write reached the file.
    JsonDB reloaded(box.paths);
    const auto& browser = reloaded.reader();
    ASSERT_EQ(browser.printerList().size(), 1);
    EXPECT_EQ(browser.printerList().first().name(), "Beta");
    EXPECT_EQ(browser.printSettings(1, 1).width, "80mm");
    EXPECT_EQ(browser.printCopies(1, 1).copiesCountOfPhoneOrder, 4);
    EXPECT_EQ(browser.basisPrinterSettings(1).copiesCountOfDineOrder, 6);
    EXPECT_EQ(browser.printerSettingsMode(1), toolbox::utility_enum::Advance);
    EXPECT_EQ(browser.globalPrintSettings().fontStyle, "big");
    EXPECT_TRUE(browser.globalPrintSettings().isPrintBarcodeEnabled);
    EXPECT_EQ(browser.currentTone().name, "bell");
    EXPECT_EQ(browser.sn(), "SN-1");
    EXPECT_EQ(browser.getEnvSettings(QStringLiteral("lang")), "zh");
    const UserConfig stored = browser.userConfig(1);
    EXPECT_EQ(stored.closeButtonAction, "minimize");
    EXPECT_TRUE(stored.isDevelopModelEnable);
    EXPECT_FALSE(stored.isLaunchAfterSystemStartupEnabled);
    const WindowInfo placed = browser.windowInfo(1);
    EXPECT_TRUE(placed.maximize);
    EXPECT_EQ(placed.width, 800);
    EXPECT_EQ(placed.zoom_level, 125);
}

TEST_F(JsonDBSaving, ChangesOfThingsThatAreNotThereFailWithoutWriting)
{
    const auto before = box.snapshot();
    // Printer 7 exists neither in profile 1 nor in the printer list. Both calls fail, and
    // nodeExist shows no node was made in memory either.
    EXPECT_FALSE(store->writer().updatePrintCopies(1, 7, { 2, 2, 2 }));
    EXPECT_FALSE(store->writer().updatePrinterWidth(7, QStringLiteral("80mm")));
    EXPECT_TRUE(box.snapshot() == before);
    EXPECT_FALSE(store->profiles().nodeExist(4, "1", "local", "printers", "7"));
}

TEST_F(JsonDBSaving, CopyCountsPastTheLimitAreRefused)
{
    using toolbox::utility_structs::maxPrintCopies;
    auto& updater = store->writer();
    ASSERT_TRUE(updater.enablePrinter(1, 1, {}));
    const auto before = box.snapshot();

    // One past the limit is refused in every field and through enablePrinter. Exactly
    // maxPrintCopies is accepted, as shown further down.
    const int over = maxPrintCopies + 1;
    EXPECT_FALSE(updater.updatePrintCopies(1, 1, { 1, over, 1 }));
    EXPECT_FALSE(updater.updatePrintCopies(1, 1, { 1, 1, 1000000 }));
    EXPECT_FALSE(updater.setBasisPrinterSettings(1, { over, 1, 1 }));
    PrinterSettings tooMany;
    tooMany.copiesCountOfPhoneOrder = over;
    EXPECT_FALSE(updater.enablePrinter(1, 2, tooMany));
    EXPECT_TRUE(box.snapshot() == before);

    EXPECT_TRUE(updater.updatePrintCopies(1, 1, { maxPrintCopies, maxPrintCopies, maxPrintCopies }));
    EXPECT_TRUE(updater.setBasisPrinterSettings(1, { maxPrintCopies, 1, 1 }));
    PrinterSettings atLimit;
    atLimit.copiesCountOfOrder = maxPrintCopies;
    EXPECT_TRUE(updater.enablePrinter(1, 2, atLimit));
    EXPECT_EQ(store->reader().printCopies(1, 1).copiesCountOfDineOrder, maxPrintCopies);
}

// A write stopped part-way by a full disk keeps the previous file and reports false.
TEST_F(JsonDBSaving, WriteFailingPartWayKeepsThePreviousBytes)
{
    auto& updater = store->writer();
    // The small write creates the env file, so all three files have previous bytes to compare
    // against.
    ASSERT_TRUE(updater.setEnvSettings(QStringLiteral("small"), QStringLiteral("1")));
    const QStringList files { box.appFile("Settings-App.json"), box.appFile("Settings-Env.json"),
        box.profileFile(1, "Settings-Local.json") };
    QList<QByteArray> previous;
    for (const QString& file : files)
        previous.append(SettingsSandbox::read(file));

    // 64 KiB of text cannot fit under the 4096-byte limit, so each of the three writes stops
    // part-way.
    const QString big(64 * 1024, QLatin1Char('x'));
    ProfileInfo renamed = store->reader().profileInfo(1);
    renamed.username = big;
    {
        // The size limit holds only while this object is in scope. The writes after the block run
        // without it.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.isActive());
        EXPECT_FALSE(updater.setEnvSettings(QStringLiteral("big"), big));
        EXPECT_FALSE(updater.setSN(big));
        EXPECT_FALSE(updater.updateProfile(renamed));
    }
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(SettingsSandbox::read(files.at(i)), previous.at(i)) << files.at(i).toStdString();
    // The app data folder must still hold just the two settings files, with no partial copy left
    // beside them.
    EXPECT_EQ(QDir(box.paths.appdataDir).entryList(QDir::Files).size(), 2) << "no temporary file left";

    // The change stayed in memory and goes out with the next write of the file.
    ASSERT_TRUE(updater.setEnvSettings(QStringLiteral("small"), QStringLiteral("2")));
    // The refused "big" value stayed in memory, so the next successful write of the env file saves
    // it.
    EXPECT_EQ(SettingsSandbox::json(box.appFile("Settings-Env.json")).value(QString(), 1, "big"), big);
}

// Nothing reaches disk until the outer batch commits, even after an inner batch commits. Each file
// is checked after the outer commit through a second store.
TEST_F(JsonDBSaving, BatchWritesEachTouchedFileOnceAtItsEnd)
{
    const auto before = box.snapshot();
    {
        Batch batch(*store);
        auto& updater = store->writer();
        ASSERT_TRUE(updater.addPrinter(printer(0, "Alpha")));
        ASSERT_TRUE(updater.addPrinter(printer(1, "Beta")));
        ASSERT_TRUE(updater.enablePrinter(1, 1, {}));
        ASSERT_TRUE(updater.updatePrintCopies(1, 1, { 2, 2, 2 }));
        ASSERT_TRUE(updater.setEnvSettings(QStringLiteral("k"), QStringLiteral("v")));
        {
            Batch inner(*store);
            ASSERT_TRUE(updater.enablePrinter(1, 0, {}));
            EXPECT_TRUE(inner.commit());
        }
        // Profile 1 now has printers 1 and 0 enabled, read from memory while both files still hold
        // their earlier bytes.
        EXPECT_EQ(store->reader().enabledPrinterList(1).size(), 2) << "reads see the batch's changes";
        EXPECT_TRUE(box.snapshot() == before) << "nothing is written before the batch ends";
        EXPECT_TRUE(batch.commit());
    }
    JsonDB reloaded(box.paths);
    EXPECT_EQ(reloaded.reader().printerList().size(), 2);
    EXPECT_EQ(reloaded.reader().enabledPrinterList(1).size(), 2);
    EXPECT_EQ(reloaded.reader().printCopies(1, 1).copiesCountOfOrder, 2);
    EXPECT_EQ(reloaded.reader().getEnvSettings(QStringLiteral("k")), "v");
}

TEST_F(JsonDBSaving, BatchReportsAFailedWrite)
{
    Batch batch(*store);
    ASSERT_TRUE(store->writer().setSN(QStringLiteral("S")));
    // A folder now stands where the app file belongs, so the batch's pending sn write cannot land
    // and commit returns false.
    ASSERT_TRUE(QFile::remove(box.appFile("Settings-App.json")));
    ASSERT_TRUE(QDir().mkpath(box.appFile("Settings-App.json")));
    EXPECT_FALSE(batch.commit());
}

TEST_F(JsonDBSaving, BatchDoesNotHoldBackAddingOrRemovingAProfile)
{
    // Even inside a batch, adding and removing a profile write at once, as the app file and the
    // folder checks show.
    Batch batch(*store);
    ProfileInfo profile;
    profile.username = QStringLiteral("b");
    ASSERT_EQ(store->writer().addProfile(profile), 2);
    EXPECT_TRUE(SettingsSandbox::json(box.appFile("Settings-App.json")).nodeExist(2, "profiles", "2"));
    ASSERT_TRUE(store->writer().updateWindowInfo(1, {}));
    ASSERT_TRUE(store->writer().removeProfile(1));
    EXPECT_FALSE(QFileInfo::exists(box.paths.profileDir(1)));
    // The window change for profile 1 is still pending when the profile is removed. Commit
    // succeeds without bringing its folder back.
    EXPECT_TRUE(batch.commit()) << "the removed profile is not written again";
    EXPECT_FALSE(QFileInfo::exists(box.paths.profileDir(1)));
}

TEST(JsonDBStatic, SaveJsonFileRejectsTextThatIsNoJson)
{
    SettingsSandbox box;
    const QString path = box.appFile("x.json");
    // Text that does not parse is refused before any file is created. Valid text is saved with
    // four-space indentation and a final newline.
    EXPECT_FALSE(storeops::json_db::Updater::saveJsonFile(path, QStringLiteral("{broken")));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(storeops::json_db::Updater::saveJsonFile(path, QStringLiteral("{\"a\": 1}")));
    EXPECT_EQ(SettingsSandbox::read(path), "{\n    \"a\": 1\n}\n");
}

} // namespace
