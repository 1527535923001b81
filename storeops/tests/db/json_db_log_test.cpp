#include "support/settings_sandbox.h"

#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>
#include <toolbox/ksid_blanking.h>
#include <toolbox/log/logger.h>

#include <gtest/gtest.h>

namespace {

// The process's one log, written to a temp file; a process may start it only once.
TEST(JsonDBLog, WritersLogTheirCallsWithoutLoginKeys)
{
    SettingsSandbox box;
    ASSERT_TRUE(box.isValid());
    const QString logPath = box.dir.filePath(QStringLiteral("agent.log"));
    toolbox::log::Logger* logger = toolbox::log::Logger::get();
    logger->loggerTypeManager() << QStringList { QStringLiteral("function"), QStringLiteral("error") };
    ASSERT_TRUE(logger->startWork(logPath));

    const QString secret = QStringLiteral("SECRET-KEY-1");
    toolbox::utility_structs::ProfileInfo profile;
    profile.username = QStringLiteral("a");
    profile.ksid = secret;
    {
        storeops::json_db::JsonDB store(box.paths);
        ASSERT_EQ(store.writer().addProfile(profile), 1);
        profile.id = 1;
        ASSERT_TRUE(store.writer().updateProfile(profile));
        ASSERT_TRUE(store.writer().setEnvSettings(
            QStringLiteral("cache"), QStringLiteral(R"({"user": {"ksid": "%1"}})").arg(secret)));
        // The key named with escapes, nested, inside strings and in arrays.
        const char* const hidden[] = {
            R"({"k\u0073id": "%1"})",
            R"({"user": {"\u006b\u0073\u0069\u0064": "%1"}})",
            R"({"list": [1, {"ksi\u0064": "%1"}]})",
            R"({"record": "{\"k\\u0073id\": \"%1\"}"})",
            R"([{"k\u0073id": "%1"}, "{\"ksid\":\"%1\"}", ["{\"\\u006bsid\": \"%1\"}"]])",
        };
        for (const char* text : hidden)
            ASSERT_TRUE(
                store.writer().setEnvSettings(QStringLiteral("cache"), QString::fromUtf8(text).arg(secret)));
    }
    // A failed addition logs an error entry too.
    ASSERT_TRUE(SettingsSandbox::write(box.dir.filePath("broken/Profiles"), "not a folder"));
    storeops::json_db::JsonDB broken(
        storeops::json_db::SettingsPaths::under(box.dir.filePath("broken"), box.paths.resourcesDir));
    EXPECT_EQ(broken.writer().addProfile(profile), -1);
    ASSERT_TRUE(logger->stopWork());

    const QString log = QString::fromUtf8(SettingsSandbox::read(logPath));
    EXPECT_TRUE(
        log.contains(QStringLiteral("name:\t\tstoreops::json_db::Updater::addProfile\t\narguments:\t\t{")));
    EXPECT_TRUE(log.contains(QStringLiteral("Position:\tsrc/db/json_db_updater\t")));
    EXPECT_TRUE(log.contains(QStringLiteral("storeops::json_db::Updater::updateProfile")));
    EXPECT_TRUE(log.contains(QStringLiteral("type:\terror")));
    EXPECT_TRUE(log.contains(QStringLiteral("failed to save profile json")));
    EXPECT_FALSE(log.contains(secret));
    EXPECT_FALSE(log.contains(QStringLiteral("ksid")));
    EXPECT_TRUE(SettingsSandbox::read(box.profileFile(1, "Settings-Local.json")).contains(secret.toUtf8()));
}

// A profile's key, once written or read by the store, is masked wherever it stands in a logged text, under
// a name the masking's rules do not read or under none.
TEST(JsonDBLog, StoredKeysAreMaskedUnderAnyName)
{
    SettingsSandbox box;
    ASSERT_TRUE(box.isValid());
    const QString written = QStringLiteral("Wr1tt3nKey-77");
    const QString read = QStringLiteral("R3adK3y-stored-88");
    toolbox::utility_structs::ProfileInfo profile;
    profile.username = QStringLiteral("a");
    profile.ksid = written;
    {
        storeops::json_db::JsonDB store(box.paths);
        ASSERT_EQ(store.writer().addProfile(profile), 1);
    }
    EXPECT_EQ(toolbox::blankKsid("token " + written), QStringLiteral("token "));
    // A key that only the store's file holds is known once the profile is read.
    const QString local = box.profileFile(1, QStringLiteral("Settings-Local.json"));
    ASSERT_TRUE(
        SettingsSandbox::write(local, SettingsSandbox::read(local).replace(written.toUtf8(), read.toUtf8())));
    EXPECT_EQ(toolbox::blankKsid("token " + read), "token " + read) << "not read yet";
    storeops::json_db::JsonDB store(box.paths);
    EXPECT_EQ(store.reader().profileInfo(1).ksid, read);
    EXPECT_EQ(toolbox::blankKsid(QStringLiteral(R"({"note": "sk=%1"})").arg(read)),
        QStringLiteral(R"({"note": "sk="})"));
}

} // namespace
