#include "hostos/runtime_folder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace hostos {
namespace {

// One folder for every program of the system, so that they see each other's runtime files.
const char kFolderName[] = "kivra";

} // namespace

QString privateRuntimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    const QString folder = QDir(runtime).filePath(QLatin1String(kFolderName));
    const QByteArray path = QFile::encodeName(folder);
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat info
    {
    };
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return QString();
    if ((info.st_mode & 0077) != 0 && chmod(path.constData(), 0700) != 0)
        return QString();
    return folder;
}

} // namespace hostos
