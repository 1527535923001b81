/*
 * Keeps one process-wide map from profile id to shared Profile, filled lazily from the store and
 * guarded by one mutex. Every public method takes that mutex and then calls ensureLoaded, which
 * relies on it being held; additions and removals change the store first and the map after.
 * clearProfileRegistry empties the map so that the next call reloads it.
 */
#include "storeops/profile/profile_manager.h"

#include "storeops/db/json_db.h"
#include "storeops/db/json_db_browser.h"
#include "storeops/db/json_db_updater.h"
#include "storeops/profile/agent_context.h"

#include "profile/profile_registry_reset.h"

#include <toolbox/kivra_path_info.h>
#include <toolbox/ksid_blanking.h>
#include <toolbox/log/normal_log.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <mutex>

namespace storeops {

using toolbox::utility_structs::ProfileInfo;

namespace {

const QString kLogSource = QStringLiteral("src/profile/profile_manager");

struct Registry
{
    std::mutex mutex; // guards profiles
    QMap<int, common::RefPtr<Profile>> profiles;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

// Profiles written to the store by other means are picked up only once the registry is empty again.
void ProfileManager::ensureLoaded()
{
    Registry& reg = registry();
    // An empty map is the signal to load, so a store with no profiles is read again on every call.
    if (!reg.profiles.isEmpty())
        return;
    const QMap<int, QString> stored = settingsStore().reader().profilesMap();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        reg.profiles.insert(it.key(), makeProfile(it.key(), it.value()));
        // The log's masking knows each stored key before any text that may hold it is logged.
        toolbox::rememberKsid(settingsStore().reader().profileInfo(it.key()).ksid);
    }
}

common::RefPtr<Profile> ProfileManager::makeProfile(int profileId, const QString& name)
{
    // Each profile takes the clock current at its creation and keeps it until the registry is
    // cleared.
    return std::make_shared<Profile>(profileId, name, monotonicClock(), Profile::Passkey());
}

void clearProfileRegistry()
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.profiles.clear();
}

common::RefPtr<Profile> ProfileManager::addProfile(const ProfileInfo& info, QString* refusal)
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ensureLoaded();
    auto& store = settingsStore();
    const int id = store.writer().addProfile(info, refusal);
    // -1 means the writer added nothing; refusal is passed straight to the writer.
    if (id == -1) {
        // The login key stays out of the log.
        toolbox::log::NormalLog(QStringLiteral("error"), kLogSource, __LINE__)
            << QStringLiteral("addProfile failed: user_name:%1").arg(info.username);
        return nullptr;
    }
    const QString cache = toolbox::kivraPathInfo()->cefcacheDir(id);
    // A cache folder already under the new id is removed before use; if that fails, the stored
    // profile is removed again and nothing is registered.
    if (QFileInfo::exists(cache) && !QDir(cache).removeRecursively()) {
        store.writer().removeProfile(id);
        toolbox::log::NormalLog(QStringLiteral("error"), kLogSource, __LINE__)
            << QStringLiteral("clean invalid cache dir failed");
        return nullptr;
    }
    store.writer().updateUserConfig(id, Profile::defaultConfig(id));
    store.writer().updateWindowInfo(id, Profile::defaultWindowInfo());
    // The name passed here is replaced by the store's name in Profile's constructor.
    auto profile = makeProfile(id, info.username);
    reg.profiles.insert(id, profile);
    return profile;
}

bool ProfileManager::removeProfile(int profileId)
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ensureLoaded();
    const auto profile = reg.profiles.value(profileId);
    // Refuses an unknown id, a profile reported in use within the last five seconds, or a store
    // that will not remove it; only then are its cache, registry entry and profile folder dropped,
    // whatever their removal returns.
    if (!profile || profile->isUsing() || !settingsStore().writer().removeProfile(profileId))
        return false;
    profile->cleanCefCache();
    reg.profiles.remove(profileId);
    QDir(toolbox::kivraPathInfo()->profileDir(profileId)).removeRecursively();
    return true;
}

common::RefPtr<Profile> ProfileManager::profile(int profileId)
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ensureLoaded();
    return reg.profiles.value(profileId);
}

bool ProfileManager::profileExist(int profileId)
{
    return profile(profileId) != nullptr;
}

QList<common::RefPtr<Profile>> ProfileManager::profileList()
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ensureLoaded();
    // Values come in ascending id order, the map's key order.
    return reg.profiles.values();
}

bool ProfileManager::isEmpty()
{
    return profileList().isEmpty();
}

} // namespace storeops
