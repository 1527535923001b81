/*
 * Checks how JsonDB picks profile ids and lays out each profile's folder and files. Every test
 * builds a store on its own SettingsSandbox, drives it through writer(), then checks the result
 * three ways: through reader(), through the in-memory documents app() and profiles(), and through
 * the bytes on disk. New ids take the lowest free slot, and a slot whose folder cannot be cleared
 * is skipped. A failed add, or a write to a profile the store does not hold, leaves the files byte
 * for byte as they were.
 */
#include "support/settings_sandbox.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using storeops::json_db::JsonDB;
using toolbox::utility_structs::ProfileInfo;

namespace {

// The ksid is built from the name, so "b" gives "ksid-of-b", which shows whose key was stored.
// Mobile and restaurant names are filled in so that every written field has a value.
ProfileInfo merchant(const QString& name)
{
    ProfileInfo profile;
    profile.username = name;
    profile.ksid = QStringLiteral("ksid-of-") + name;
    profile.mobile = QStringLiteral("13800000000");
    profile.restaurantNames = QStringList { QStringLiteral("面馆") };
    return profile;
}

// Each test gets a fresh sandbox. SetUp stops the test if the sandbox could not be made, so no
// store is built on a missing folder.
class JsonDBProfiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(box.isValid()); }

    SettingsSandbox box;
};

// After ids 1 to 3 are taken, removing 1 deletes its folder and frees the slot, so the next add
// gets 1 and not 4.
TEST_F(JsonDBProfiles, NewIdsFillTheFirstGap)
{
    JsonDB store(box.paths);
    auto& updater = store.writer();
    EXPECT_EQ(updater.addProfile(merchant("a")), 1);
    EXPECT_EQ(updater.addProfile(merchant("b")), 2);
    EXPECT_EQ(updater.addProfile(merchant("c")), 3);
    EXPECT_TRUE(updater.removeProfile(1));
    EXPECT_FALSE(QFileInfo::exists(box.paths.profileDir(1)));
    EXPECT_EQ(updater.addProfile(merchant("d")), 1);
    EXPECT_EQ(store.reader().profileName(1), "d");
}

// A profile with an empty user name still gets id 1 and a folder, and the app file keeps its
// "profiles"/"1" node. It is left out of profilesMap, yet the next add skips id 1 and does not
// touch that profile's local file.
TEST_F(JsonDBProfiles, ProfileWithoutUserNameKeepsItsIdAndFolder)
{
    JsonDB store(box.paths);
    auto& updater = store.writer();
    ASSERT_EQ(updater.addProfile(merchant(QString())), 1);
    const QByteArray local = SettingsSandbox::read(box.profileFile(1, "Settings-Local.json"));

    EXPECT_EQ(updater.addProfile(merchant("b")), 2);
    EXPECT_EQ(SettingsSandbox::read(box.profileFile(1, "Settings-Local.json")), local);
    EXPECT_TRUE(store.reader().profilesMap().keys() == QList<int> { 2 });
    EXPECT_TRUE(store.app().nodeExist(2, "profiles", "1"));
}

// The stale file is written before the store exists. addProfile clears the folder and reuses id 1
// instead of skipping it.
TEST_F(JsonDBProfiles, LeftoverFolderOfAFreeIdIsClearedBeforeReuse)
{
    ASSERT_TRUE(SettingsSandbox::write(QDir(box.paths.profileDir(1)).filePath("stale.txt"), "old"));
    JsonDB store(box.paths);
    EXPECT_EQ(store.writer().addProfile(merchant("a")), 1);
    EXPECT_FALSE(QFileInfo::exists(QDir(box.paths.profileDir(1)).filePath("stale.txt")));
}

// The second constructor argument is the folder remover. This one returns false for folder 1, so
// addProfile moves on to id 2 instead of failing.
TEST_F(JsonDBProfiles, FolderThatCannotBeClearedGivesItsIdUp)
{
    const QString stuck = box.paths.profileDir(1);
    JsonDB store(
        box.paths, [&](const QString& path) { return path != stuck && QDir(path).removeRecursively(); });
    EXPECT_EQ(store.writer().addProfile(merchant("a")), 2);
}

TEST_F(JsonDBProfiles, TwoDigitIdLivesInItsOwnFolder)
{
    JsonDB store(box.paths);
    for (int expected = 1; expected <= 12; ++expected)
        ASSERT_EQ(store.writer().addProfile(merchant(QString::number(expected))), expected);

    EXPECT_TRUE(store.profiles().nodeExist(1, "12"));
    // In value(), the first argument is the fallback and the second is the number of keys in the
    // path that follows.
    EXPECT_EQ(SettingsSandbox::json(box.profileFile(12, "Settings-Local.json")).value(0, 1, "id"), 12);
    toolbox::utility_structs::WindowInfo window;
    window.x = 77;
    // The update is routed to profile 12 alone. Profile 1's runtime file keeps the x of 620 that a
    // new profile starts with.
    ASSERT_TRUE(store.writer().updateWindowInfo(12, window));
    EXPECT_EQ(
        SettingsSandbox::json(box.profileFile(12, "Settings-Runtime.json")).value(0, 2, "window_info", "x"),
        77);
    EXPECT_EQ(
        SettingsSandbox::json(box.profileFile(1, "Settings-Runtime.json")).value(0, 2, "window_info", "x"),
        620);
}

// A new local file holds the id, the ksid and the default settings. The app file lists only the
// user name under "profiles"/"1", never the key.
TEST_F(JsonDBProfiles, NewProfileFilesHoldTheDefaults)
{
    JsonDB store(box.paths);
    ASSERT_EQ(store.writer().addProfile(merchant("a")), 1);

    const toolbox::JsonDocument local = SettingsSandbox::json(box.profileFile(1, "Settings-Local.json"));
    EXPECT_EQ(local.value(0, 1, "id"), 1);
    EXPECT_EQ(local.value(QString(), 1, "ksid"), "ksid-of-a");
    EXPECT_TRUE(local.value(false, 2, "general", "isLaunchAfterSystemStartupEnabled"));
    EXPECT_EQ(local.value(QString(), 2, "general", "printerSettingsMode"), "basis");
    EXPECT_EQ(local.value(QString(), 3, "printers", "defaulePrinterProperties", "width"), "58mm");
    EXPECT_EQ(local.value(0, 3, "printers", "defaulePrinterProperties", "copiesCountOfPhoneOrder"), 1);

    const toolbox::JsonDocument app = SettingsSandbox::json(box.appFile("Settings-App.json"));
    EXPECT_EQ(app.toString(2, "profiles", "1"), toolbox::JsonDocument(R"({"username": "a"})").toString());
}

TEST_F(JsonDBProfiles, FailedAddLeavesNothingBehind)
{
    // A regular file where the profiles folder belongs: no profile folder can be made.
    ASSERT_TRUE(SettingsSandbox::write(box.paths.profilesDir, "not a folder"));
    // The app file is seeded with known bytes so the test can show that the failed add did not
    // rewrite it.
    ASSERT_TRUE(SettingsSandbox::write(box.appFile("Settings-App.json"), "{\n    \"sn\": \"S\"\n}\n"));
    const QByteArray app = SettingsSandbox::read(box.appFile("Settings-App.json"));
    JsonDB store(box.paths);

    // Besides returning -1, the add must leave no listing in app(), no child in profiles() and no
    // change to the app file.
    EXPECT_EQ(store.writer().addProfile(merchant("a")), -1);
    EXPECT_FALSE(store.app().nodeExist(2, "profiles", "1"));
    EXPECT_TRUE(store.profiles().childrenNames(0).isEmpty());
    EXPECT_EQ(SettingsSandbox::read(box.appFile("Settings-App.json")), app);
}

TEST_F(JsonDBProfiles, UpdateProfileRelistsTheNewName)
{
    JsonDB store(box.paths);
    ASSERT_EQ(store.writer().addProfile(merchant("a")), 1);
    ProfileInfo renamed = merchant("renamed");
    renamed.id = 1;
    renamed.imageUrl = QStringLiteral("https://example.invalid/p.png");
    // updateProfile both relists the new user name in the app file and stores the other fields.
    // The reloaded store proves they reached disk.
    ASSERT_TRUE(store.writer().updateProfile(renamed));

    const toolbox::JsonDocument app = SettingsSandbox::json(box.appFile("Settings-App.json"));
    EXPECT_EQ(
        app.toString(2, "profiles", "1"), toolbox::JsonDocument(R"({"username": "renamed"})").toString());
    JsonDB reloaded(box.paths);
    const ProfileInfo stored = reloaded.reader().profileInfo(1);
    EXPECT_EQ(stored.username, "renamed");
    EXPECT_EQ(stored.ksid, "ksid-of-renamed");
    EXPECT_EQ(stored.imageUrl, renamed.imageUrl);
    EXPECT_EQ(stored.restaurantNames, renamed.restaurantNames);
}

// Writers of a profile the store does not hold change nothing, in memory or on disk.
TEST_F(JsonDBProfiles, UnknownProfileIsNotCreatedByItsWriters)
{
    JsonDB store(box.paths);
    ASSERT_EQ(store.writer().addProfile(merchant("a")), 1);
    // The snapshot of the files is taken after the add, so any later file change by the writers
    // below would show up.
    const auto before = box.snapshot();
    const QString app = store.app().toString();
    auto& updater = store.writer();
    ProfileInfo stranger = merchant("x");
    // Id 9 was never added, so every writer below must return false without creating it.
    stranger.id = 9;

    EXPECT_FALSE(updater.updateProfile(stranger));
    EXPECT_FALSE(updater.updateUserConfig(9, {}));
    EXPECT_FALSE(updater.updateWindowInfo(9, {}));
    EXPECT_FALSE(updater.enablePrinter(9, 0, {}));
    EXPECT_FALSE(updater.disablePrinter(9, 0));
    EXPECT_FALSE(updater.setBasisPrinterSettings(9, {}));
    EXPECT_FALSE(updater.setPrinterSettingsMode(9, toolbox::utility_enum::Advance));
    EXPECT_FALSE(store.profiles().nodeExist(1, "9"));
    EXPECT_EQ(store.app().toString(), app);
    EXPECT_TRUE(box.snapshot() == before);
}

TEST_F(JsonDBProfiles, RemovingAnUnlistedProfileRewritesTheAppFileAndFails)
{
    JsonDB store(box.paths);
    // setSN puts "S1" into the app file. The file is then deleted so the test can see whether
    // removeProfile writes it again.
    ASSERT_TRUE(store.writer().setSN(QStringLiteral("S1")));
    ASSERT_TRUE(QFile::remove(box.appFile("Settings-App.json")));
    // Id 4 is not listed, so the removal fails. The app file is still written back from memory, sn
    // included.
    EXPECT_FALSE(store.writer().removeProfile(4));
    EXPECT_EQ(SettingsSandbox::json(box.appFile("Settings-App.json")).value(QString(), 1, "sn"), "S1");
}

TEST_F(JsonDBProfiles, ListedProfileWithoutFolderLoadsEmpty)
{
    // The app file lists profile 5, but no folder exists for it.
    ASSERT_TRUE(SettingsSandbox::write(
        box.appFile("Settings-App.json"), R"({"profiles": {"5": {"username": "e"}}})"));
    JsonDB store(box.paths);
    // A listed profile with no folder gets empty "local" and "runtime" nodes. profileInfo then
    // reports id -1 because no stored id exists.
    EXPECT_EQ(store.profiles().toString(1, "5"),
        toolbox::JsonDocument(R"({"local": {}, "runtime": {}})").toString());
    EXPECT_EQ(store.reader().profileInfo(5).id, -1);
}

} // namespace
