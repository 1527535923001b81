#include "cefclient/stored_workers.h"

#include <toolbox/log/normal_log.h>

#include <QDir>
#include <QFile>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace cefclient {

namespace {

// How many folders the walk keeps open at once; deeper trees are walked all the same.
constexpr int kOpenFolders = 16;

int removeEntry(const char* path, const struct stat*, int kind, struct FTW*)
{
    // The walk never follows a link (FTW_PHYS): a link is removed as a link, whatever it points to.
    const bool removed = kind == FTW_DP ? ::rmdir(path) == 0 : ::unlink(path) == 0;
    return removed ? 0 : -1;
}

// Removes the entry and, when it is a folder, all inside it, without following any link on the way.
// True when nothing of it is left (also when there was nothing).
bool removeWithoutFollowing(const QString& path)
{
    struct stat status
    {
    };
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &status) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return ::unlink(native.constData()) == 0;
    return ::nftw(native.constData(), removeEntry, kOpenFolders, FTW_PHYS | FTW_DEPTH) == 0;
}

bool isRealFolder(const QString& path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

void logFailure(int line, const QString& path)
{
    toolbox::log::NormalLog(QStringLiteral("error"), QStringLiteral(__FILE__), line)
        << QStringLiteral("cannot remove the service workers kept in [%1]").arg(path);
}

} // namespace

bool dropStoredServiceWorkers(const QString& profileFolder)
{
    if (profileFolder.isEmpty())
        return true;
    // Where the engine keeps its workers' registrations and their scripts. It makes both folders anew in
    // every run that asks about workers, so their removal is not worth a log line.
    const QString workers = QDir(profileFolder).filePath(QStringLiteral("Service Worker"));
    // A link in the worker folder's place points out of the profile: the link goes, and with it every
    // worker the engine could find there; what it points to stays.
    if (!isRealFolder(workers)) {
        if (removeWithoutFollowing(workers))
            return true;
        logFailure(__LINE__, workers);
        return false;
    }
    bool dropped = true;
    for (const QString& name : { QStringLiteral("Database"), QStringLiteral("ScriptCache") }) {
        const QString kept = QDir(workers).filePath(name);
        if (!removeWithoutFollowing(kept)) {
            logFailure(__LINE__, kept);
            dropped = false;
        }
    }
    return dropped;
}

} // namespace cefclient
