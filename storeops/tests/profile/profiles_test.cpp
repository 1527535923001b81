/*
 * Tests ProfileManager and the Profile objects it hands out, on the AgentFixture, whose
 * merchant(), clock and store drive every case. Profiles are created through
 * ProfileManager::addProfile or written straight into the store and read back through profileList.
 * The fixture clock is advanced by hand to step across the in-use window, and removal is checked
 * on disk and in the store's profile map. Objects handed out earlier must stay valid and must be
 * the same instances on later lookups.
 */
#include "support/agent_fixture.h"

#include <storeops/db/json_db_browser.h>
#include <storeops/db/json_db_updater.h>
#include <storeops/profile/profile_manager.h>

#include <toolbox/kivra_path_info.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using storeops::Profile;
using storeops::ProfileManager;

namespace {

// Adds nothing to AgentFixture; every test shares its clock, store and merchant helper.
class Profiles : public AgentFixture
{
};

} // namespace

TEST_F(Profiles, InUseForFiveSecondsAfterTheLastReport)
{
    const auto profile = ProfileManager::addProfile(merchant("shop1"));
    ASSERT_TRUE(profile);
    EXPECT_FALSE(profile->isUsing());
    profile->setIsUsing(true);
    // At exactly 5000 ms after the report the profile still counts as in use, and one millisecond
    // more (below) ends it, so the window includes its last millisecond.
    clock->advance(5000);
    EXPECT_TRUE(profile->isUsing());
    EXPECT_TRUE(profile->profileInfo().isUsing);
    clock->advance(1);
    EXPECT_FALSE(profile->isUsing());
    EXPECT_FALSE(profile->profileInfo().isUsing);

    // Reporting false right after true ends the use at once, without waiting out the window.
    profile->setIsUsing(true);
    profile->setIsUsing(false);
    EXPECT_FALSE(profile->isUsing());
}

TEST_F(Profiles, RemovalWaitsUntilTheProfileIsNoLongerInUse)
{
    const auto profile = ProfileManager::addProfile(merchant("shop1"));
    ASSERT_TRUE(profile);
    const int id = profile->id();
    const QString cache = profile->cefCachePath();
    // An empty Cookies file makes the cache, and so the profile directory, non-empty, so removal
    // must delete real files.
    QFile cookie(cache + "/Cookies");
    ASSERT_TRUE(cookie.open(QIODevice::WriteOnly));
    cookie.close();

    profile->setIsUsing(true);
    // At 3000 ms the profile is still in use and removal is refused; at 6000 ms the 5000 ms window
    // has passed and removal succeeds.
    clock->advance(3000);
    EXPECT_FALSE(ProfileManager::removeProfile(id));
    EXPECT_TRUE(ProfileManager::profileExist(id));

    clock->advance(3000);
    EXPECT_TRUE(ProfileManager::removeProfile(id));
    EXPECT_FALSE(ProfileManager::profileExist(id));
    // Removal deletes the profile directory and empties the store's profile map.
    EXPECT_FALSE(QFileInfo::exists(toolbox::kivraPathInfo()->profileDir(id)));
    EXPECT_TRUE(store->reader().profilesMap().isEmpty());
    // Handed out earlier, the object stays usable.
    EXPECT_EQ(profile->name(), "shop1");

    // A second removal of the same id reports false.
    EXPECT_FALSE(ProfileManager::removeProfile(id));
}

TEST_F(Profiles, NewProfileGetsTheDefaultsCentredOnTheScreen)
{
    const auto profile = ProfileManager::addProfile(merchant("shop1"));
    ASSERT_TRUE(profile);
    const auto window = profile->windowInfo();
    // These equal the 1366x768 case of centredDefaultWindow: (1366 - 1008) / 2 = 179 and (768 -
    // 665) / 2 = 51.5, truncated to 51.
    EXPECT_EQ(window.x, 179);
    EXPECT_EQ(window.y, 51);
    EXPECT_EQ(window.width, 1008);
    EXPECT_EQ(window.height, 665);
    EXPECT_FALSE(window.maximize);
    EXPECT_EQ(window.zoom_level, 100);
    EXPECT_EQ(profile->userConfig().toJson(), toolbox::utility_structs::UserConfig().toJson());
    // The merchant helper's ksid is "ksid-of-" followed by the name.
    EXPECT_EQ(profile->profileInfo().ksid, "ksid-of-shop1");
}

TEST_F(Profiles, NamesAndLookups)
{
    const auto unnamed = ProfileManager::addProfile(merchant(QString()));
    ASSERT_TRUE(unnamed);
    // A merchant with no name gets this fixed default name.
    EXPECT_EQ(unnamed->name(), QStringLiteral("青禾桌"));
    const auto named = ProfileManager::addProfile(merchant("shop2"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name(), "shop2");

    // An unknown id gives a null result, and a known id gives back the very object addProfile
    // returned.
    EXPECT_FALSE(ProfileManager::profile(77));
    EXPECT_EQ(ProfileManager::profile(named->id()), named);
    EXPECT_FALSE(ProfileManager::isEmpty());
}

TEST_F(Profiles, TheRegistryLoadsTheStoredProfilesWithAUserName)
{
    store->writer().addProfile(merchant("b"));
    store->writer().addProfile(merchant(QString()));
    store->writer().addProfile(merchant("a"));
    const auto profiles = ProfileManager::profileList();
    // The nameless stored entry is skipped, and the two named ones keep the store's order with
    // rising ids.
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_EQ(profiles[0]->name(), "b");
    EXPECT_EQ(profiles[1]->name(), "a");
    EXPECT_LT(profiles[0]->id(), profiles[1]->id());
    // Loaded once: the same objects come back.
    EXPECT_EQ(ProfileManager::profileList(), profiles);
}

TEST_F(Profiles, AnInstallationWithoutProfilesIsEmpty)
{
    EXPECT_TRUE(ProfileManager::profileList().isEmpty());
    EXPECT_TRUE(ProfileManager::isEmpty());
    store->writer().addProfile(merchant("later"));
    // An empty first load does not pin the list: a profile stored afterwards appears on the next
    // call, unlike the loaded-once list in the test above.
    EXPECT_EQ(ProfileManager::profileList().size(), 1);
}
