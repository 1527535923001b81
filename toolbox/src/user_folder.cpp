/*
 * Creates a folder and any missing parents with mode 0700. It then narrows the final folder to
 * owner-only access when the current user owns it.
 */
#include "toolbox/user_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace toolbox {
namespace {

bool narrow(const QByteArray& folder)
{
    struct stat status
    {
    };
    if (::stat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    // Another account's folder is not ours to change.
    if (status.st_uid != ::geteuid() || (status.st_mode & 0777) == 0700)
        return true;
    return ::chmod(folder.constData(), 0700) == 0;
}

bool create(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).path();
    // The recursion stops at the root, whose parent path is itself. Parents that already exist
    // keep their modes.
    if (parent != folder && !create(parent))
        return false;
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
        return true;
    // Another process may create the folder between the check and mkdir, and that still counts as
    // success when the result is a directory.
    return errno == EEXIST && QFileInfo(folder).isDir();
}

} // namespace

bool makeUserFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    return create(folder) && narrow(QFile::encodeName(folder));
}

} // namespace toolbox
