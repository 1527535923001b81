/*
 * Tests checkSettings and checkResourceFiles on a sandboxed settings tree. Each test starts from
 * two valid profiles, its own settings files and a resource pack holding default settings, then
 * damages, removes or opens part of the tree and checks what the checker repairs, keeps or
 * reports. Snapshots of the sandbox taken before and after a check show that nothing else changed.
 */
#include "support/settings_sandbox.h"

#include <hostos/hash.h>
#include <storeops/db/data_checker.h>
#include <storeops/db/json_db.h>
#include <testsupport/zip_pack.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>

using storeops::data_manage::data_checker::checkResourceFiles;
using storeops::data_manage::data_checker::checkSettings;

namespace {

// Pack defaults written in SetUp; restored files are compared with these.
const QByteArray packApp = R"({"sn": "", "general": {"closeButtonAction": "ask"}})";
const QByteArray packEnv = R"({"fromPack": "1"})";
// Two resources with a placeholder digest; MissingFilesComeFromThePack shows the one present on
// disk getting its real digest while the other keeps this one.
const QByteArray packBasis = R"({"version": "1.0", "capi_url": "https://api.invalid",
    "resources": [{"filename": "tone.wav", "sha1": "PACK"}, {"filename": "gone.wav", "sha1": "PACK"}]})";

// An installation with two valid profiles and the shipped defaults in its resource pack.
class DataChecker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The installed basis is 0.9, older than the pack's 1.0, and every profile has its local
        // and runtime files, so a check of this tree has nothing to repair.
        ASSERT_TRUE(box.isValid());
        ASSERT_TRUE(testsupport::writePack(box.paths.sorbanePakPath,
            { { "setting/Settings-App.json", packApp }, { "setting/Settings-Env.json", packEnv },
                { "setting/Settings-Basis.json", packBasis } }));
        write(box.appFile("Settings-Basis.json"), R"({"version": "0.9"})");
        write(box.appFile("Settings-Env.json"), R"({"lang": "zh"})");
        write(box.appFile("Settings-App.json"),
            R"({"profiles": {"1": {"username": "a"}, "2": {"username": "b"}}})");
        for (int id : { 1, 2 }) {
            write(box.profileFile(id, "Settings-Local.json"), R"({"username": "x", "ksid": "k"})");
            write(box.profileFile(id, "Settings-Runtime.json"), R"({"window_info": {"x": 5}})");
        }
    }

    // An ASSERT here ends only this helper, not the calling test, but a failed write still marks
    // the test failed.
    static void write(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(SettingsSandbox::write(path, bytes));
    }

    SettingsSandbox box;
};

TEST_F(DataChecker, ValidFilesAreLeftAlone)
{
    const auto before = box.snapshot();
    EXPECT_TRUE(checkSettings(box.paths));
    EXPECT_TRUE(box.snapshot() == before);
}

TEST_F(DataChecker, TemporaryFilesOfKilledWritesAreRemoved)
{
    const auto before = box.snapshot();
    // Removed: a known settings file name plus a dot and six letters or digits, also in folder 5,
    // which the app file does not list. Kept: other suffixes, seven characters, a dash, other base
    // names and the _KivraBak name.
    const QStringList leftovers { box.appFile("Settings-Env.json.a1B2c3"),
        box.appFile("Settings-App.json.ZZZZZZ"), box.appFile("Settings-Basis.json.000000"),
        box.profileFile(1, "Settings-Local.json.qWeRtY"), box.profileFile(2, "Settings-Runtime.json.x9x9x9"),
        box.profileFile(5, "Settings-Local.json.abcdef") };
    const QStringList kept { box.appFile("Settings-Env.json.bak"), box.appFile("Settings-Env.json.a1B2c3d"),
        box.appFile("Settings-Env.json.a1-2c3"), box.appFile("Other.json.a1B2c3"),
        box.profileFile(1, "Settings-Local.json_KivraBak") };
    for (const QString& path : leftovers + kept)
        write(path, "{\"half\": ");

    EXPECT_TRUE(checkSettings(box.paths));

    for (const QString& path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        QFile::remove(path);
    // Folder 5 exists only because a leftover was written there, so it goes before the snapshots
    // are compared.
    QDir(QFileInfo(box.profileFile(5, "Settings-Local.json")).path()).removeRecursively();
    EXPECT_TRUE(box.snapshot() == before) << "the settings files are unchanged";
}

TEST_F(DataChecker, FoldersOpenToOtherAccountsAreNarrowed)
{
    const QString profileFolder = QFileInfo(box.profileFile(1, "Settings-Local.json")).path();
    const QString cache = profileFolder + QStringLiteral("/BrowserCache");
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/Cache")));
    // All four are opened to 0755; the check narrows each to 0700 and leaves the folders inside
    // BrowserCache as they were.
    const QStringList folders { box.paths.appdataDir, box.paths.profilesDir, profileFolder, cache };
    for (const QString& folder : folders)
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

    EXPECT_TRUE(checkSettings(box.paths));

    for (const QString& folder : folders)
        EXPECT_EQ(SettingsSandbox::mode(folder), 0700u) << folder.toStdString();
    EXPECT_EQ(SettingsSandbox::mode(cache + QStringLiteral("/Cache")), 0755u) << "the browser's own folders";
}

TEST_F(DataChecker, MissingRuntimeFileGetsTheDefaultWindow)
{
    const QString runtime = box.profileFile(2, "Settings-Runtime.json");
    ASSERT_TRUE(QFile::remove(runtime));
    EXPECT_TRUE(checkSettings(box.paths));
    const toolbox::JsonDocument window = SettingsSandbox::json(runtime);
    EXPECT_EQ(window.value(0, 2, "window_info", "x"), 620);
    EXPECT_EQ(window.value(0, 2, "window_info", "y"), 243);
    EXPECT_EQ(window.value(0, 2, "window_info", "width"), 1000);
    EXPECT_EQ(window.value(0, 2, "window_info", "height"), 631);
    EXPECT_EQ(window.value(0, 2, "window_info", "zoom_level"), 100);
    EXPECT_TRUE(window.value(true, 2, "window_info", "maximize") == false);
    // The new runtime file is readable and writable by its owner only.
    EXPECT_EQ(SettingsSandbox::mode(runtime), 0600u);
}

TEST_F(DataChecker, ProfileWalkStopsAtABrokenProfile)
{
    // Profile 2's local file is broken JSON; profile 3, listed after it, gets no runtime file, so
    // the walk ends at 2 while the result stays true.
    write(box.appFile("Settings-App.json"), R"({"profiles": {"1": {}, "2": {}, "3": {}}})");
    write(box.profileFile(2, "Settings-Local.json"), "{broken");
    write(box.profileFile(3, "Settings-Local.json"), "{}");
    EXPECT_TRUE(checkSettings(box.paths)) << "profiles do not decide the result";
    EXPECT_FALSE(QFileInfo::exists(box.profileFile(3, "Settings-Runtime.json")));
}

TEST_F(DataChecker, BrokenAppFileIsReplacedAndTheProfilesAreKeptAside)
{
    // A cut-off app file is replaced by the pack's, and the profiles folder is moved aside under a
    // Profiles.bak- name instead of being deleted, with profile 1's local file kept byte for byte.
    write(box.appFile("Settings-App.json"), "{\"profiles\": ");
    const QByteArray local = SettingsSandbox::read(box.profileFile(1, "Settings-Local.json"));

    EXPECT_TRUE(checkSettings(box.paths));
    EXPECT_EQ(SettingsSandbox::json(box.appFile("Settings-App.json")).toString(),
        toolbox::JsonDocument(packApp).toString());
    EXPECT_EQ(SettingsSandbox::mode(box.appFile("Settings-App.json")), 0600u);
    EXPECT_FALSE(QFileInfo::exists(box.paths.profilesDir));
    const QStringList aside = QDir(box.paths.appdataDir).entryList({ "Profiles.bak-*" }, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(
        SettingsSandbox::read(QDir(box.paths.appdataDir).filePath(aside.first() + "/1/Settings-Local.json")),
        local);

    // The pack's app file has no profiles, so a store opened now lists none.
    storeops::json_db::JsonDB store(box.paths);
    EXPECT_TRUE(store.profiles().childrenNames(0).isEmpty()) << "the store starts with no profiles";
}

TEST_F(DataChecker, MissingFilesComeFromThePack)
{
    // tone.wav is on disk, the basis file is gone, and the env file holds an array instead of an
    // object.
    write(QDir(box.paths.resourcesDir).filePath("tone.wav"), "RIFF");
    ASSERT_TRUE(QFile::remove(box.appFile("Settings-Basis.json")));
    write(box.appFile("Settings-Env.json"), "[]");

    EXPECT_TRUE(checkSettings(box.paths));
    EXPECT_EQ(SettingsSandbox::json(box.appFile("Settings-Env.json")).toString(),
        toolbox::JsonDocument(packEnv).toString());
    const toolbox::JsonDocument basis = SettingsSandbox::json(box.appFile("Settings-Basis.json"));
    EXPECT_EQ(basis.value(QString(), 1, "version"), "1.0");
    const QList<QString> resources = basis.array(QList<QString>(), 1, "resources");
    ASSERT_EQ(resources.size(), 2);
    const QString installedSha1
        = hostos::hash::calculateFileSha1Hash(QDir(box.paths.resourcesDir).filePath("tone.wav"));
    // The listed digest of the file present is taken from disk; the absent file keeps the pack's
    // placeholder.
    EXPECT_EQ(toolbox::JsonDocument(resources.at(0)).value(QString(), 1, "sha1"), installedSha1);
    EXPECT_EQ(toolbox::JsonDocument(resources.at(1)).value(QString(), 1, "sha1"), "PACK");
    EXPECT_TRUE(QFileInfo::exists(box.profileFile(1, "Settings-Local.json"))) << "profiles stay";
}

// The first start finds no settings file at all: the pack fills them in, and no empty text is handed to
// the parser, whose complaints ("Parse json error") opened every newcomer's terminal.
TEST_F(DataChecker, FirstStartParsesNoMissingFile)
{
    for (const char* name : { "Settings-App.json", "Settings-Basis.json", "Settings-Env.json" })
        ASSERT_TRUE(QFile::remove(box.appFile(name)));
    // Static so that the lambda, which captures nothing and so converts to a QtMessageHandler
    // function pointer, can reach the list.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages.append(text); });

    const bool checked = checkSettings(box.paths);

    // The previous handler is put back right after the check, before any result is examined.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(checked);
    EXPECT_EQ(messages.filter(QStringLiteral("Parse json error")), QStringList())
        << messages.join('\n').toStdString();
    EXPECT_EQ(SettingsSandbox::json(box.appFile("Settings-Env.json")).toString(),
        toolbox::JsonDocument(packEnv).toString());
}

TEST_F(DataChecker, PackWithoutTheEntryFails)
{
    const QString otherPack = box.dir.filePath("other/sorbane.pak");
    QDir().mkpath(QFileInfo(otherPack).path());
    // The pack holds only the env default, so missing basis and app files cannot be filled in.
    ASSERT_TRUE(testsupport::writePack(otherPack, { { "setting/Settings-Env.json", packEnv } }));
    storeops::json_db::SettingsPaths paths = box.paths;
    paths.sorbanePakPath = otherPack;

    ASSERT_TRUE(QFile::remove(box.appFile("Settings-Basis.json")));
    EXPECT_FALSE(checkSettings(paths)) << "no basis file";

    // An empty app file needs the pack's app entry, which this pack lacks.
    write(box.appFile("Settings-App.json"), "");
    const auto before = box.snapshot();
    EXPECT_FALSE(checkSettings(paths)) << "no app file";
    // Unlike a broken app file that the pack can replace, here the profiles are not moved aside.
    EXPECT_TRUE(box.snapshot() == before) << "nothing moved when no app file could be installed";
}

TEST_F(DataChecker, ResourceFilesAreComparedWithTheirListedDigests)
{
    const QString tone = QDir(box.paths.resourcesDir).filePath("tone.wav");
    write(tone, "RIFF");
    // The listed digest is that of the file as written, so the first check passes and the one-byte
    // change below makes the second fail.
    const QString sha1 = hostos::hash::calculateFileSha1Hash(tone);
    write(box.appFile("Settings-Basis.json"),
        QStringLiteral(R"({"resources": [{"filename": "tone.wav", "sha1": "%1"}]})").arg(sha1).toUtf8());
    {
        // Scoped so that the first store is gone before the second opens the same paths.
        storeops::json_db::JsonDB store(box.paths);
        EXPECT_TRUE(checkResourceFiles(store.reader(), box.paths.resourcesDir));
    }
    write(tone, "RIFX");
    storeops::json_db::JsonDB store(box.paths);
    EXPECT_FALSE(checkResourceFiles(store.reader(), box.paths.resourcesDir));
}

} // namespace
