/*
 * Tests the agent's utility functions against the fresh settings store that AgentFixture provides.
 * It covers five behaviours: the autostart desktop entry is written or removed to follow a
 * profile's startup setting; a stored serial number is replaced unless it is already an upper-case
 * UUID; the user-agent string is built from the OS version and an ID; the system-info lines report
 * each profile's use state; and cache cleaning spares cookie files. The fixture reads the
 * autostart file directly, line by line, so tests can check single keys.
 */
#include "service_utility/system_info_log.h"
#include "support/agent_fixture.h"

#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>
#include <storeops/profile/profile_manager.h>
#include <storeops/service_utility.h>

#include <hostos/os_version_info.h>
#include <toolbox/kivra_path_info.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using storeops::ProfileManager;
namespace utility = storeops::utility;

namespace {

class ServiceUtility : public AgentFixture
{
protected:
    // Path of the desktop entry under the user's generic config folder, the file
    // updateStartupSetting writes or deletes.
    static QString autostartEntry()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/autostart/青禾桌商家版.desktop");
    }

    // Returns the text after the first "key=" line, so a line Exec="/a/b" "run" yields "/a/b"
    // "run". The result is an empty string both when the file cannot be opened and when no line
    // carries the key, so a missing file reads like a missing key.
    static QString entryValue(const QString& key)
    {
        QFile file(autostartEntry());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            // Matching on key plus '=' keeps a longer key that begins with the same letters from
            // being taken for this one.
            if (line.startsWith(key + '='))
                return line.mid(key.size() + 1);
        }
        return {};
    }

    static QString execLine() { return entryValue(QStringLiteral("Exec")); }
};

} // namespace

// A new profile has startup launch on, which the assertion checks first. After it is turned off
// and the setting is applied again, the entry file must be gone altogether, not merely changed.
TEST_F(ServiceUtility, AutostartEntryFollowsTheProfilesWish)
{
    const auto profile = ProfileManager::addProfile(merchant("shop1"));
    ASSERT_TRUE(profile);
    ASSERT_TRUE(profile->userConfig().isLaunchAfterSystemStartupEnabled);
    utility::updateStartupSetting();
    const QString agent = toolbox::kivraPathInfo()->serviceExePath();
    EXPECT_EQ(execLine(), QStringLiteral("\"%1\" \"run\"").arg(agent));
    // The programs' icon, installed into the resources folder by the build.
    EXPECT_EQ(entryValue(QStringLiteral("Icon")),
        QDir(toolbox::kivraPathInfo()->resourcesDir()).filePath(QStringLiteral("kivra.png")));

    auto config = profile->userConfig();
    config.isLaunchAfterSystemStartupEnabled = false;
    ASSERT_TRUE(profile->setUserConfig(config));
    utility::updateStartupSetting();
    EXPECT_FALSE(QFileInfo::exists(autostartEntry()));
}

// Each case stores a value and then runs initData. Afterwards sn() must match the upper-case UUID
// pattern, and it may equal the stored value only in the last case. An empty value, lower case or
// braces all lead to a fresh serial.
TEST_F(ServiceUtility, SerialNumberIsAnUpperCaseUuidKeptOnceValid)
{
    struct Case
    {
        const char* stored;
        bool kept;
    };
    const Case cases[] = {
        { "", false },
        { "0f8fad5b-d9cb-469f-a165-70867728950e", false },
        { "{0F8FAD5B-D9CB-469F-A165-70867728950E}", false },
        { "0F8FAD5B-D9CB-469F-A165-70867728950E", true },
    };
    const QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    for (const Case& c : cases) {
        utility::setSN(c.stored);
        utility::initData();
        EXPECT_TRUE(uuid.match(utility::sn()).hasMatch()) << c.stored;
        EXPECT_EQ(utility::sn() == c.stored, c.kept) << c.stored;
    }
    // initData is also expected to leave the report folder in place.
    EXPECT_TRUE(QFileInfo(toolbox::kivraPathInfo()->reportDir()).isDir());
}

// With a stored serial, ua(QString()) falls back to it, while a non-empty argument such as "abc"
// takes its place after "ID/". The version part is major.minor plus "_x64" on 64-bit hosts, so
// major 6 and minor 1 there give "6.1_x64".
TEST_F(ServiceUtility, UserAgentNamesTheSystemAndTheInstallation)
{
    utility::setSN("0F8FAD5B-D9CB-469F-A165-70867728950E");
    const auto os = hostos::oSVersionInfo();
    QString version = QStringLiteral("%1.%2").arg(os->majorVersion()).arg(os->minorVersion());
    if (os->isX64())
        version += "_x64";
    EXPECT_EQ(utility::ua(QString()),
        "Dumel/1 PC/1 Windows/" + version + " Kivra/4.2.3 ID/0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_TRUE(utility::ua("abc").endsWith(" ID/abc"));
}

// Only shop1 is marked as in use. The lines after the ProfileState banner must be exactly one per
// profile, and the path-info banner must open the whole list.
TEST_F(ServiceUtility, SystemInfoTellsWhichProfilesAreInUse)
{
    const auto shop1 = ProfileManager::addProfile(merchant("shop1"));
    const auto shop2 = ProfileManager::addProfile(merchant("shop2"));
    ASSERT_TRUE(shop1 && shop2);
    shop1->setIsUsing(true);
    const QStringList lines = utility::systemInfoLines();
    const int banner = lines.indexOf("*********************ProfileState****************************");
    ASSERT_GE(banner, 0);
    EXPECT_EQ(lines.mid(banner + 1), (QStringList { "shop1: is using", "shop2: not using" }));
    EXPECT_EQ(lines.first(), "*********************KivraPathInfo****************************");
    EXPECT_TRUE(lines.contains("Kivra AppData: " + toolbox::kivraPathInfo()->appdataDir()));
}

// Cleaning twice must succeed both times, so an already clean cache is not an error. Only the two
// cookie files survive. Once removeCache has dropped the folder, cleanCache reports false.
TEST_F(ServiceUtility, CleanCacheKeepsTheProfilesCookies)
{
    const auto profile = ProfileManager::addProfile(merchant("shop1"));
    ASSERT_TRUE(profile);
    const QString cache = profile->cefCachePath();
    for (const char* name : { "Cookies", "Cookies-journal", "data_1" }) {
        QFile file(cache + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    EXPECT_TRUE(utility::cleanCache(profile->id()));
    EXPECT_TRUE(utility::cleanCache(profile->id()));
    EXPECT_EQ(QDir(cache).entryList(QDir::Files), (QStringList { "Cookies", "Cookies-journal" }));
    EXPECT_TRUE(utility::removeCache(profile->id()));
    EXPECT_FALSE(utility::cleanCache(profile->id()));
}
