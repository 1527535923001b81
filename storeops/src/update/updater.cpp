/*
 * Runs one update check for the agent: it puts back what an interrupted install left, asks the
 * server for the current client and basis versions, then either fetches and launches a client
 * installer or installs new basis settings with their resource files. Every outside effect goes
 * through the UpdaterEnvironment functions held in env_, which read the settings store, reach
 * clients and launch processes. queryUpdateInfo fills info_, which the later steps read, and
 * downloadInstaller sets installerPath_ for updateClient. A client update goes before the basis,
 * and once its installer starts the agent quits.
 */
#include "storeops/update/updater.h"

#include "storeops/db/sync_data.h"
#include "storeops/update/private_folder.h"
#include "update/path_guard.h"
#include "update/resource_list.h"

#include <common/func.h>
#include <hostos/hash.h>
#include <netfetch/downloader.h>
#include <toolbox/log/normal_log.h>
#include <toolbox/replacer.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QStringList>

#include <algorithm>

namespace storeops::update {
namespace {

using toolbox::utility_structs::ResourceFileInfo;

// Source tag given to every log entry of this file.
const char kSource[] = "src/update/updater";
// Publish target that reaches the launcher; notifyClients sends to it after every profile id.
const char kLauncherTarget[] = "KV_LAUNCHER_NAME";
const char kBasisFileName[] = "Settings-Basis.json";

void logWarning(const QString& text)
{
    toolbox::log::NormalLog(QStringLiteral("warning"), QLatin1String(kSource), __LINE__) << text;
}

// Servers list digests in either case (sha1sum prints lower case).
bool hasSha1(const QString& path, const QString& sha1)
{
    // An empty expected digest never matches, so a download whose digest the server leaves out is
    // always refused.
    return !sha1.isEmpty()
        && hostos::hash::calculateFileSha1Hash(path).compare(sha1, Qt::CaseInsensitive) == 0;
}

// Removes the files when it ends, whichever way the install went: a download that was not put in
// place is of no use to a later cycle.
class DownloadsCleanup
{
public:
    // Runs on every return from installBasis, the early ones included; when a path has no file,
    // QFile::remove returns false, and that is ignored.
    ~DownloadsCleanup()
    {
        for (const QString& path : paths)
            QFile::remove(path);
    }
    void add(const QString& path) { paths.append(path); }

private:
    QStringList paths;
};

} // namespace

Updater::Updater(UpdaterEnvironment environment)
    : env_(std::move(environment))
{
}

// Backups are restored before the query, so the basis version sent to the server is that of the
// files really in place.
void Updater::work()
{
    toolbox::log::NormalLog(QStringLiteral("function"), QLatin1String(kSource), __LINE__)
        << "name:\t"
        << "storeops::update::Updater::work"
        << "\narguments:\t";
    restoreInterruptedInstall();
    queryUpdateInfo();
    // Both empty also covers a failed or unparsable reply, because queryUpdateInfo resets info_
    // first.
    if (info_.clientVersion.isEmpty() && info_.basisVersion.isEmpty())
        return;
    // Any difference counts: the server may also roll a release back.
    if (!info_.clientVersion.isEmpty() && info_.clientVersion != env_.clientVersion) {
        // A client update ends this cycle; the basis is left to a later check.
        updateClient();
        return;
    }
    // The version alone does not tell an installed basis: its files may have been lost or damaged.
    if (!info_.basisVersion.isEmpty()
        && (info_.basisVersion != env_.settingVersion() || !resourcesInPlace(env_.resourceFiles())))
        updateBasis();
}

void Updater::restoreInterruptedInstall() const
{
    // A replacement killed half-way leaves its backups; putting them back gives the files from before
    // it, which the version in the basis file then describes again.
    QStringList destinations { basisDestination() };
    // A name that fails the folder check is left out instead of stopping the restore of the
    // others.
    for (const ResourceFileInfo& resource : env_.resourceFiles()) {
        const QString path = path_guard::pathInFolder(env_.resourcesDir, resource.filename);
        if (!path.isEmpty())
            destinations.append(path);
    }
    const int restored = toolbox::Replacer::restoreBackups(
        destinations, path_guard::commonFolder(env_.appdataDir, env_.resourcesDir));
    if (restored < 0)
        logWarning(QStringLiteral("the backups of an interrupted update could not all be put back"));
    // Any nonzero result, negative ones included, reloads the basis so that the store reads what
    // is now on disk.
    if (restored != 0)
        env_.reloadBasis();
}

QString Updater::basisDestination() const
{
    return path_guard::pathInFolder(env_.appdataDir, QLatin1String(kBasisFileName));
}

// An empty list counts as in place; a file whose listed digest is empty never does.
bool Updater::resourcesInPlace(const QList<ResourceFileInfo>& resources) const
{
    for (const ResourceFileInfo& resource : resources) {
        const QString path = path_guard::pathInFolder(env_.resourcesDir, resource.filename);
        if (path.isEmpty() || !hasSha1(path, resource.sha1))
            return false;
    }
    return true;
}

void Updater::queryUpdateInfo()
{
    // After a failed request or reply, every field keeps its default, which work reads as no
    // update.
    info_ = ServerInfo();
    transporter::DownloaderReqInfo request(
        env_.apiUrl(QStringLiteral("info")) + QStringLiteral("?settings_basis=") + env_.settingVersion());
    request.userAgent = env_.userAgent;
    request.stallTimeout = env_.limits.stallSeconds;
    const QString reply = transporter::Downloader::downloadFileContent(request);
    toolbox::log::NormalLog(QStringLiteral("message"), QLatin1String(kSource), __LINE__) << reply;

    toolbox::JsonDocument document;
    QString error;
    if (reply.isEmpty() || !document.fromString(reply, error))
        return;
    info_.clientVersion = document.value(QString(), 3, "data", "client", "version");
    info_.description = document.value(QString(), 3, "data", "client", "description");
    info_.descriptionFull = document.value(QString(), 3, "data", "client", "description_full");
    info_.downloadUrl = document.value(QString(), 3, "data", "client", "download_url");
    // Each field falls back to its default when missing; a size of 0 skips the length check in
    // downloadInstaller.
    info_.downloadSize = document.value(0, 3, "data", "client", "download_size");
    info_.downloadSha1 = document.value(QString(), 3, "data", "client", "download_sha1");
    info_.forceUpgrade = document.value(false, 3, "data", "client", "force_upgrade");
    info_.forceMessage = document.value(QString(), 3, "data", "client", "force_message");
    info_.basisVersion = document.value(QString(), 3, "data", "settings_basis", "version");
    info_.needRestart = document.value(false, 3, "data", "settings_basis", "need_restart");
}

void Updater::updateClient()
{
    // Clients are told the installer is ready and given time to quit; if they stay, the download
    // is kept for the next cycle, which finds it by its digest.
    if (!downloadInstaller())
        return;
    notifyClients(QStringLiteral("setupDownloadCompleted"));
    if (!waitForClientsToQuit()) {
        logWarning(QStringLiteral("client programs still run; the installer waits for the next check"));
        return;
    }
    // The agent quits only when the installer started, so after a failed launch it keeps running
    // for the next check.
    if (env_.launchInstaller(installerPath_))
        env_.quitAgent();
    else
        logWarning(QStringLiteral("the installer did not start"));
}

bool Updater::downloadInstaller()
{
    if (info_.downloadUrl.isEmpty())
        return false;
    // The client version becomes the installer's file name, so "2.4.1" passes while "../x" or
    // ".hidden" is refused.
    if (!path_guard::isPlainFileName(info_.clientVersion)) {
        logWarning(QStringLiteral("refused a client version that is no plain file name"));
        return false;
    }
    if (!makePrivateFolder(env_.downloadDir)) {
        logWarning(QStringLiteral("no private download folder"));
        return false;
    }
    const QString target = path_guard::pathInFolder(env_.downloadDir, info_.clientVersion);
    if (target.isEmpty())
        return false;

    // A finished download from an earlier cycle (whose clients did not quit in time) is used as it is;
    // one that is as long as the whole file but wrong can't be resumed and starts over.
    if (hasSha1(target, info_.downloadSha1)) {
        installerPath_ = target;
        return true;
    }
    // With a size of 1000, a 400-byte file is resumed from byte 400; one of 1000 bytes or more
    // that failed the digest above is deleted and fetched anew.
    if (info_.downloadSize > 0 && QFileInfo(target).size() >= info_.downloadSize)
        QFile::remove(target);

    transporter::DownloaderReqInfo request(info_.downloadUrl);
    request.userAgent = env_.userAgent;
    request.localPath = target;
    request.resume = true;
    request.expectedSize = info_.downloadSize;
    request.timeout = env_.limits.installerSeconds;
    request.stallTimeout = env_.limits.stallSeconds;
    if (!transporter::Downloader::downloadFile(request))
        return false;
    installerPath_ = target;
    // Checked after every download, resumed ones too, since bytes kept from an earlier cycle are
    // part of the file.
    if (!hasSha1(target, info_.downloadSha1)) {
        logWarning(QStringLiteral("the installer's SHA-1 does not match; deleted"));
        QFile::remove(target);
        return false;
    }
    return true;
}

void Updater::updateBasis()
{
    toolbox::JsonDocument basis;
    if (!fetchBasisSettings(basis))
        return;
    const QList<ResourceFileInfo> oldList = env_.resourceFiles();
    const QList<ResourceFileInfo> newList = resource_list::listedIn(basis);
    if (!resource_list::hasSafeNames(newList)) {
        logWarning(QStringLiteral("refused basis settings whose resource names are no plain file names"));
        return;
    }
    // Resources are fetched when the list changed or a listed file is missing or damaged;
    // otherwise only the basis file is replaced.
    const bool resourcesChanged = resource_list::hasChanged(oldList, newList) || !resourcesInPlace(newList);

    QList<qint64> stopped;
    if (info_.needRestart) {
        // Profiles in use are recorded before clients are asked to quit, so the same ones can be
        // started again afterwards.
        stopped = profilesInUse();
        notifyClients(QStringLiteral("readyToUpdateSettings"));
        if (!waitForClientsToQuit()) {
            logWarning(QStringLiteral("client programs still run; the settings wait for the next check"));
            // Only recorded profiles that are no longer in use are started, so none that still
            // runs is started twice.
            restartClients(stopped, true);
            return;
        }
    }

    // An empty list tells installBasis to replace the basis file alone.
    if (installBasis(basis, resourcesChanged ? newList : QList<ResourceFileInfo>()))
        env_.reloadBasis();
    else
        logWarning(QStringLiteral("basis settings not installed; the next check tries again"));

    // Clients are restarted whether or not the install succeeded.
    if (info_.needRestart)
        restartClients(stopped, false);
}

bool Updater::fetchBasisSettings(toolbox::JsonDocument& basis) const
{
    transporter::DownloaderReqInfo request(
        env_.apiUrl(QStringLiteral("settings")) + QStringLiteral("/basis"));
    request.userAgent = env_.userAgent;
    request.stallTimeout = env_.limits.stallSeconds;
    const QString data
        = data_manage::sync_data::getDownloadJsonData(transporter::Downloader::downloadFileContent(request));
    QString error;
    // An empty result of getDownloadJsonData or a parse error counts as failure.
    return !data.isEmpty() && basis.fromString(data, error);
}

bool Updater::installBasis(const toolbox::JsonDocument& basis, const QList<ResourceFileInfo>& resources) const
{
    // Every download lands in the private folder first, never straight in the destination folders.
    if (!makePrivateFolder(env_.downloadDir))
        return false;
    // The writable check applies only when resource files are to be replaced.
    if (!resources.isEmpty() && !QFileInfo(env_.resourcesDir).isWritable())
        return false;

    DownloadsCleanup cleanup;
    QList<QPair<QString, QString>> replacements;
    QStringList destinations;
    for (const ResourceFileInfo& resource : resources) {
        // Each download gets a fresh UUID name, so server names never form a path in the download
        // folder.
        const QString download = QDir(env_.downloadDir).filePath(hostos::hash::createUuid());
        // Registered before the fetch, so a partial file from a failed download is removed too.
        cleanup.add(download);
        const QString destination = path_guard::pathInFolder(env_.resourcesDir, resource.filename);
        if (destination.isEmpty() || !downloadResource(resource, download))
            return false;
        replacements.append({ download, destination });
        destinations.append(destination);
    }

    const QString basisDownload = QDir(env_.downloadDir).filePath(hostos::hash::createUuid());
    cleanup.add(basisDownload);
    const QString basisTarget = basisDestination();
    // When both folders are one, a resource named like the basis file would share its destination,
    // so the install is refused.
    if (basisTarget.isEmpty() || destinations.contains(basisTarget) || !basis.toFile(basisDownload))
        return false;
    // The basis names the version: it goes in last, so that a kill before the end never shows the new
    // version over old files.
    replacements.append({ basisDownload, basisTarget });

    // One replacement for the settings and the files they describe: either all are new or none is.
    // Each destination was confined to its own folder above; the replacer's root can only hold both.
    return toolbox::Replacer::replaceInOrder(
        replacements, path_guard::commonFolder(env_.appdataDir, env_.resourcesDir));
}

bool Updater::downloadResource(const ResourceFileInfo& resource, const QString& target) const
{
    transporter::DownloaderReqInfo request(
        env_.apiUrl(QStringLiteral("resource")) + QLatin1Char('/') + resource.filename);
    request.userAgent = env_.userAgent;
    request.localPath = target;
    request.timeout = env_.limits.resourceSeconds;
    request.stallTimeout = env_.limits.stallSeconds;
    if (!transporter::Downloader::downloadFile(request))
        return false;
    if (hasSha1(target, resource.sha1))
        return true;
    logWarning(QStringLiteral("a resource file's SHA-1 does not match: ") + resource.filename);
    return false;
}

void Updater::notifyClients(const QString& topic) const
{
    const toolbox::ipc_define::PublishMsg message(topic, QStringLiteral("notification"));
    QStringList targets;
    // Every profile id gets the message, in use or not, then the launcher; whether publish
    // succeeded is not checked.
    for (const ProfileState& profile : env_.profiles())
        targets.append(QString::number(profile.id));
    targets.append(QLatin1String(kLauncherTarget));
    for (const QString& target : targets) {
        env_.publish(target, message);
        toolbox::log::NormalLog(QStringLiteral("message"), QLatin1String(kSource), __LINE__)
            << QStringLiteral("send app exit to : ") + target;
    }
}

bool Updater::waitForClientsToQuit() const
{
    // An interval of 0 or less becomes 1 ms so the loop advances. With 500 ms polls and a 2000 ms
    // wait, clientsRunning is asked at 0, 500, 1000, 1500 and 2000 ms, five times, before giving
    // up.
    const int poll = std::max(1, env_.limits.clientPollMs);
    for (int waited = 0;; waited += poll) {
        if (!env_.clientsRunning())
            return true;
        if (waited >= env_.limits.clientWaitMs)
            return false;
        env_.sleep(poll);
    }
}

QList<qint64> Updater::profilesInUse() const
{
    QList<qint64> ids;
    for (const ProfileState& profile : env_.profiles()) {
        if (profile.inUse)
            ids.append(profile.id);
    }
    return ids;
}

void Updater::restartClients(const QList<qint64>& profileIds, bool onlyThoseGone) const
{
    // With no recorded profiles, the launcher is started instead of any profile.
    if (profileIds.isEmpty()) {
        env_.launchLauncher();
        return;
    }
    // Without onlyThoseGone the list stays empty and every recorded profile is started.
    const QList<qint64> stillInUse = onlyThoseGone ? profilesInUse() : QList<qint64>();
    for (const qint64 id : profileIds) {
        if (!stillInUse.contains(id))
            env_.launchKivra(id);
    }
}

} // namespace storeops::update
