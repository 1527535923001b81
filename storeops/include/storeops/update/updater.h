#pragma once

#include "storeops/update/updater_environment.h"

#include <toolbox/json_document.h>

#include <QString>

namespace storeops::update {

// Keeps the installation current. One work() asks the server what is current; a different client
// version is downloaded, checked by SHA-1 and handed to the installer once the client programs have
// quit, and the agent then ends. Otherwise other basis settings, or installed resource files that no
// longer match their listed SHA-1s, are installed together with the resource files listed, all or
// nothing (the basis file last), and the client programs are restarted when the server asks for it.
// Each check first puts back what an install killed half-way left behind.
//
// Threads: made and used on the agent's server thread, one work() per object; work() blocks that
// thread within the environment's limits.
class Updater
{
public:
    explicit Updater(UpdaterEnvironment environment);

    void work();

private:
    struct ServerInfo
    {
        QString clientVersion;
        QString description;
        QString descriptionFull;
        QString downloadUrl;
        int downloadSize = 0;
        QString downloadSha1;
        bool forceUpgrade = false;
        QString forceMessage;
        QString basisVersion;
        bool needRestart = false;
    };

    void restoreInterruptedInstall() const;
    QString basisDestination() const;
    bool resourcesInPlace(const QList<toolbox::utility_structs::ResourceFileInfo>& resources) const;
    void queryUpdateInfo();
    void updateClient();
    bool downloadInstaller();
    void updateBasis();
    bool fetchBasisSettings(toolbox::JsonDocument& basis) const;
    bool installBasis(const toolbox::JsonDocument& basis,
        const QList<toolbox::utility_structs::ResourceFileInfo>& resources) const;
    bool downloadResource(
        const toolbox::utility_structs::ResourceFileInfo& resource, const QString& target) const;

    void notifyClients(const QString& topic) const;
    bool waitForClientsToQuit() const;
    QList<qint64> profilesInUse() const;
    void restartClients(const QList<qint64>& profileIds, bool onlyThoseGone) const;

    UpdaterEnvironment env_;
    QString installerPath_;
    ServerInfo info_;
};

} // namespace storeops::update
