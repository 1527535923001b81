#pragma once

#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/utility_structs/resource_file_info.h>

#include <QList>
#include <QString>

#include <functional>

namespace storeops::json_db {
class JsonDB;
}

namespace storeops::update {

// A registered profile as the updater sees it when it asks the clients to quit.
struct ProfileState
{
    int id = 0;
    bool inUse = false;
};

// How long the updater may block the agent's server thread, which also runs the idle watchdog.
struct UpdaterLimits
{
    int installerSeconds = 1800; // whole installer transfer
    int resourceSeconds = 300; // whole transfer of one resource file
    int stallSeconds = 30; // no byte moving for this long ends a transfer
    int clientWaitMs = 60000; // for the client programs to quit
    int clientPollMs = 200;
};

// Everything the updater reaches outside itself: the settings store, the folders it writes, the client
// programs and the agent. forAgent() wires the running system; tests replace single members.
struct UpdaterEnvironment
{
    // The settings store.
    std::function<QString(const QString& apiName)> apiUrl;
    std::function<QString()> settingVersion;
    std::function<QList<toolbox::utility_structs::ResourceFileInfo>()> resourceFiles;
    // Reads "Settings-Basis.json" again after it was replaced.
    std::function<void()> reloadBasis;

    QString userAgent;
    QString clientVersion; // the version of the installed programs

    QString appdataDir; // holds "Settings-Basis.json"
    QString resourcesDir;
    QString downloadDir; // created private to the user (0700) when missing

    // The client programs.
    std::function<QList<ProfileState>()> profiles;
    std::function<bool(const QString& target, const toolbox::ipc_define::PublishMsg& message)> publish;
    std::function<bool()> clientsRunning; // a main program or the launcher
    std::function<bool(qint64 profileId)> launchKivra;
    std::function<bool()> launchLauncher;

    // Starts the installer program with the checked download as its one argument.
    std::function<bool(const QString& downloadedFile)> launchInstaller;
    // Ends the agent once the installer runs; called on the updater's thread.
    std::function<void()> quitAgent;
    // The pause between two looks at the client programs.
    std::function<void(int milliseconds)> sleep;

    UpdaterLimits limits;

    // The store members read and reload this store, and the settings and resources folders are its own.
    void useStore(json_db::JsonDB& store);

    // The running agent: its settings store (the agent context's), the profile registry, the
    // notification publisher, the user agent, the user's download folder, the installed version, the
    // program launchers and single-instance probes, and a queued quit of the agent's event loop.
    // Call it on the agent's server thread once the store exists.
    static UpdaterEnvironment forAgent();

    // The download folder of the running user: "Dumel/Kivra/Updates" under the cache folder.
    static QString defaultDownloadDir();
};

} // namespace storeops::update
