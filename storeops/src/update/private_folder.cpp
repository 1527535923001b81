/*
 * Makes a folder that only the effective user may use: parents get default modes, the folder
 * itself mode 0700.
 */
#include "storeops/update/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace storeops::update {

bool makePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (!QDir().mkpath(QFileInfo(QString::fromLocal8Bit(native)).absolutePath()))
        return false;
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status
    {
    };
    // lstat does not follow symbolic links, so a link, a file, or a folder owned by another user
    // at this path fails here.
    if (lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid())
        return false;
    return (status.st_mode & 0777) == 0700 || chmod(native.constData(), 0700) == 0;
}

} // namespace storeops::update
