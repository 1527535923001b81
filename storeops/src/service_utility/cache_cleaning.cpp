/*
 * Removes a cache folder, or empties it while keeping its two cookie files. The cookie files are
 * copied into a QTemporaryDir, which deletes itself on leaving scope; the folder is then removed
 * and recreated, and the files are copied back.
 */
#include "service_utility/cache_cleaning.h"

#include <toolbox/user_folder.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace storeops::utility {

namespace {
const QString kCookieFiles[] = { QStringLiteral("Cookies"), QStringLiteral("Cookies-journal") };
} // namespace

bool removeCacheFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    return QDir(folder).removeRecursively();
}

bool cleanCacheFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    const QTemporaryDir aside;
    if (!aside.isValid())
        return false;
    bool setAside = true;
    for (const QString& name : kCookieFiles)
        setAside = QFile::copy(QDir(folder).filePath(name), aside.filePath(name)) && setAside;
    if (!setAside || !removeCacheFolder(folder))
        return false;
    toolbox::makeUserFolder(folder);
    for (const QString& name : kCookieFiles)
        QFile::copy(aside.filePath(name), QDir(folder).filePath(name));
    return true;
}

} // namespace storeops::utility
