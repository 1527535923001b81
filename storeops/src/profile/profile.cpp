/*
 * Wraps one stored profile: settings reads and writes go to whichever store settingsStore()
 * returns at call time, while the name is cached under a mutex and the in-use flag is kept
 * together with its report time in one value. A profile is built with a clock and a passkey, and
 * the store's name replaces the name passed in.
 */
#include "storeops/profile.h"

#include "storeops/db/json_db.h"
#include "storeops/db/json_db_browser.h"
#include "storeops/db/json_db_updater.h"
#include "storeops/monotonic_clock_if.h"
#include "storeops/profile/agent_context.h"
#include "storeops/service_utility.h"

#include "profile/window_placement.h"

#include <toolbox/kivra_path_info.h>
#include <toolbox/user_folder.h>

#include <QDir>

namespace storeops {

using toolbox::utility_structs::ProfileInfo;
using toolbox::utility_structs::UserConfig;
using toolbox::utility_structs::WindowInfo;

namespace {

constexpr std::int64_t kInUseWindowMs = 5000;

// The name a profile shows: its stored user name, or the brand word when it has none.
QString displayName(int profileId)
{
    const QString stored = settingsStore().reader().profileName(profileId);
    return stored.isEmpty() ? QStringLiteral("青禾桌") : stored;
}

} // namespace

Profile::Profile(int id, const QString& name, std::shared_ptr<const MonotonicClockIF> clock, Passkey)
    : id_(id)
    , clock_(std::move(clock))
    , name_(name)
{
    reloadName();
}

QString Profile::name() const
{
    std::lock_guard<std::mutex> lock(nameMutex_);
    return name_;
}

void Profile::reloadName()
{
    // The store is read before the lock is taken, so name() never waits on the store.
    const QString name = displayName(id_);
    std::lock_guard<std::mutex> lock(nameMutex_);
    name_ = name;
}

bool Profile::isUsing() const
{
    const std::int64_t report = lastReport_.load();
    if ((report & 1) == 0)
        return false;
    // The report holds the time shifted left by one with the flag in bit 0, so both come from one
    // load: a true report at 10000 ms stores 20001, which reads as in use up to 15000 ms; a false
    // report reads false at once.
    return clock_->nowMs() - (report >> 1) <= kInUseWindowMs;
}

void Profile::setIsUsing(bool isUsing)
{
    lastReport_.store((clock_->nowMs() << 1) | (isUsing ? 1 : 0));
}

ProfileInfo Profile::profileInfo() const
{
    ProfileInfo info = settingsStore().reader().profileInfo(id_);
    info.isUsing = isUsing();
    return info;
}

bool Profile::setProfileInfo(const ProfileInfo& info, QString* refusal)
{
    return settingsStore().writer().updateProfile(info, refusal);
}

UserConfig Profile::userConfig() const
{
    return settingsStore().reader().userConfig(id_);
}

bool Profile::setUserConfig(const UserConfig& config)
{
    return settingsStore().writer().updateUserConfig(id_, config);
}

WindowInfo Profile::windowInfo() const
{
    return settingsStore().reader().windowInfo(id_);
}

bool Profile::setWindowInfo(const WindowInfo& window)
{
    return settingsStore().writer().updateWindowInfo(id_, window);
}

QString Profile::cefCachePath() const
{
    const QString path = toolbox::kivraPathInfo()->cefcacheDir(id_);
    // The folder is created on every call, so cleanCefCache first creates it and then removes it.
    toolbox::makeUserFolder(path);
    return path;
}

bool Profile::cleanCefCache()
{
    return QDir(cefCachePath()).removeRecursively();
}

UserConfig Profile::defaultConfig(int /*profileId*/)
{
    return UserConfig();
}

WindowInfo Profile::defaultWindowInfo()
{
    return centredDefaultWindow(utility::screenResolution());
}

} // namespace storeops
