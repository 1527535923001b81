#include "hostos/runtime_folder.h"

#include "hostos/private_folder.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostos {
namespace {

// One folder for every program of the system, so that they see each other's runtime files.
const char kRuntimeFolderName[] = "kivra";
const char kCacheFolderName[] = "kivra-runtime";

QByteArray environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    // The XDG rules ignore relative paths.
    return value && value[0] == '/' ? QByteArray(value) : QByteArray();
}

QByteArray homeFolder()
{
    const QByteArray home = environmentPath("HOME");
    if (!home.isEmpty())
        return home;
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? QByteArray(entry->pw_dir) : QByteArray();
}

QString describe(const QByteArray& path, const char* problem)
{
    return QFile::decodeName(path) + QStringLiteral(": ") + QString::fromUtf8(problem);
}

// Whether only the user can make, rename or remove names in the folder (it may be a link to such a
// folder: the user's own environment named it). The reason when not.
QString whyNotTheUsersOwn(const QByteArray& folder, mode_t othersMayNot)
{
    struct stat info
    {
    };
    if (stat(folder.constData(), &info) != 0)
        return describe(folder, std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return describe(folder, "not a folder");
    if (info.st_uid != geteuid())
        return describe(folder, "owned by another account");
    if ((info.st_mode & othersMayNot) != 0)
        return describe(folder, "other accounts may change it");
    return QString();
}

// $XDG_RUNTIME_DIR counts only as the rules describe it: the user's own, mode 0700. Another account can't
// make names there, whatever it made elsewhere.
QByteArray runtimeBase()
{
    const QByteArray base = environmentPath("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !whyNotTheUsersOwn(base, 0077).isEmpty())
        return QByteArray();
    return base;
}

// The user's cache folder, made for the owner only when missing. Empty with the reason when it is not
// the user's own.
QByteArray cacheBase(QString& whyNot)
{
    QByteArray base = environmentPath("XDG_CACHE_HOME");
    if (base.isEmpty()) {
        const QByteArray home = homeFolder();
        if (home.isEmpty()) {
            whyNot = QStringLiteral("the home folder is unknown");
            return QByteArray();
        }
        base = home + "/.cache";
    }
    if (mkdir(base.constData(), 0700) != 0 && errno != EEXIST) {
        whyNot = describe(base, std::strerror(errno));
        return QByteArray();
    }
    // Group members may write where the user's own umask lets them; no other account may.
    whyNot = whyNotTheUsersOwn(base, 0002);
    return whyNot.isEmpty() ? base : QByteArray();
}

} // namespace

QString privateRuntimeFolder(QString* whyNot)
{
    QString reason;
    QByteArray folder;
    const QByteArray runtime = runtimeBase();
    if (!runtime.isEmpty()) {
        folder = runtime + '/' + kRuntimeFolderName;
    } else {
        const QByteArray cache = cacheBase(reason);
        if (!cache.isEmpty())
            folder = cache + '/' + kCacheFolderName;
    }
    if (!folder.isEmpty())
        reason = whyNotMadePrivateFolder(QFile::decodeName(folder));
    if (folder.isEmpty() || !reason.isEmpty()) {
        if (whyNot)
            *whyNot = reason;
        return QString();
    }
    return QFile::decodeName(folder);
}

} // namespace hostos
