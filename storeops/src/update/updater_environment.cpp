/*
 * Builds the environment the updater runs in: function objects that reach the settings store, the
 * profiles, the message bus, process launching and the event loop, plus the folders it writes.
 * useStore ties the store-facing members to one JsonDB, and forAgent adds the rest for the running
 * agent.
 */
#include "storeops/update/updater_environment.h"

#include "storeops/db/json_db.h"
#include "storeops/db/json_db_browser.h"
#include "storeops/db/json_db_updater.h"
#include "storeops/profile/agent_context.h"
#include "storeops/profile/profile_manager.h"
#include "storeops/sender.h"
#include "storeops/service_utility.h"

#include <toolbox/config.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/process.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QThread>

namespace storeops::update {

void UpdaterEnvironment::useStore(json_db::JsonDB& store)
{
    // The lambdas keep this pointer, so the store must outlive this environment and every copy of
    // it.
    json_db::JsonDB* db = &store;
    apiUrl = [db](const QString& apiName) { return db->reader().apiUrl(apiName); };
    settingVersion = [db] { return db->reader().settingVersion(); };
    resourceFiles = [db] { return db->reader().resourceFilesInfo(); };
    reloadBasis = [db] { db->writer().reloadBasisSetting(); };
    // The folders are copied once here; later changes to the store's paths are not seen.
    appdataDir = store.paths().appdataDir;
    resourcesDir = store.paths().resourcesDir;
}

UpdaterEnvironment UpdaterEnvironment::forAgent()
{
    UpdaterEnvironment env;
    env.useStore(settingsStore());
    env.userAgent = utility::ua(QString());
    env.clientVersion = toolbox::Config::get()->version();
    env.downloadDir = defaultDownloadDir();
    env.profiles = [] {
        QList<ProfileState> states;
        for (const auto& profile : ProfileManager::profileList())
            states.append({ profile->id(), profile->isUsing() });
        return states;
    };
    env.publish = [](const QString& target, const toolbox::ipc_define::PublishMsg& message) {
        return Sender::publishData(target, message);
    };
    env.clientsRunning = [] { return utility::hasRelationalExeRunning(); };
    env.launchKivra = [](qint64 profileId) { return toolbox::process::launchKivra(profileId); };
    env.launchLauncher = [] { return toolbox::process::launchLauncherFromServices(); };
    env.launchInstaller = [](const QString& file) { return toolbox::process::launchInstaller(file); };
    // The updater runs off the main thread; the quit has to reach the event loop through its queue.
    env.quitAgent = [] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    // Blocks the calling thread, the updater's, between client polls.
    env.sleep = [](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); };
    return env;
}

QString UpdaterEnvironment::defaultDownloadDir()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Empty when the platform has no cache location; makePrivateFolder then refuses the empty
    // path, and nothing is downloaded.
    return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("Dumel/Kivra/Updates"));
}

} // namespace storeops::update
