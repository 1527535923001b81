#include "cefclient/stored_workers.h"

#include <toolbox/log/normal_log.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cefclient {

bool dropStoredServiceWorkers(const QString& profileFolder)
{
    if (profileFolder.isEmpty())
        return true;
    // Where the engine keeps its workers' registrations and their scripts. It makes both folders anew in
    // every run that asks about workers, so their removal is not worth a log line.
    const QDir workers(QDir(profileFolder).filePath(QStringLiteral("Service Worker")));
    bool dropped = true;
    for (const QString& name : { QStringLiteral("Database"), QStringLiteral("ScriptCache") }) {
        const QFileInfo kept(workers.filePath(name));
        if (!kept.exists() && !kept.isSymLink())
            continue;
        // A link goes, never what it points to.
        const bool removed = kept.isDir() && !kept.isSymLink() ? QDir(kept.filePath()).removeRecursively()
                                                               : QFile::remove(kept.filePath());
        if (!removed) {
            toolbox::log::NormalLog(QStringLiteral("error"), QStringLiteral(__FILE__), __LINE__)
                << QStringLiteral("cannot remove the service workers kept in [%1]").arg(kept.filePath());
            dropped = false;
        }
    }
    return dropped;
}

} // namespace cefclient
