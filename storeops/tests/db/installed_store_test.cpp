#include "support/settings_sandbox.h"

#include <storeops/db/data_checker.h>
#include <storeops/db/json_db.h>
#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>
#include <toolbox/kivra_path_info.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The agent's own store lives in the user's data folder (XDG_DATA_HOME), fixed for the process at its
// first use; this test points that folder at a temp folder before anything asks for it.
TEST(InstalledStore, AgentStoreAndCheckUseTheUsersDataFolder)
{
    QTemporaryDir xdg;
    ASSERT_TRUE(xdg.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.path()));
    const QString appdata = QDir(xdg.path()).filePath(QStringLiteral("Dumel/Kivra"));
    ASSERT_EQ(QDir::cleanPath(toolbox::kivraPathInfo()->appdataDir()), appdata)
        << "the folders were fixed before this test: run it in a process of its own";

    ASSERT_TRUE(SettingsSandbox::write(QDir(appdata).filePath("Settings-Basis.json"), R"({"version": "3"})"));
    ASSERT_TRUE(SettingsSandbox::write(QDir(appdata).filePath("Settings-App.json"), R"({"sn": "S"})"));
    ASSERT_TRUE(SettingsSandbox::write(QDir(appdata).filePath("Settings-Env.json"), "{}"));
    EXPECT_TRUE(storeops::data_manage::data_checker::checkSettings());

    using storeops::json_db::JsonDB;
    ASSERT_EQ(JsonDB::db(), JsonDB::db());
    EXPECT_EQ(JsonDB::browser()->settingVersion(), "3");
    EXPECT_EQ(JsonDB::appDocument()->value(QString(), 1, "sn"), "S");
    toolbox::utility_structs::ProfileInfo profile;
    profile.username = QStringLiteral("a");
    ASSERT_EQ(JsonDB::updater()->addProfile(profile), 1);
    EXPECT_TRUE(QFile::exists(QDir(appdata).filePath("Profiles/1/Settings-Local.json")));
    EXPECT_TRUE(storeops::data_manage::data_checker::checkResourceFiles());
}

} // namespace
