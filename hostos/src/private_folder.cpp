#include "hostos/private_folder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace hostos {
namespace {

QString describe(const QString& folder, const char* problem)
{
    return folder + QStringLiteral(": ") + QString::fromUtf8(problem);
}

} // namespace

QString whyNotPrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info
    {
    };
    if (lstat(path.constData(), &info) != 0)
        return describe(folder, std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return describe(folder, "not a folder");
    if (info.st_uid != geteuid())
        return describe(folder, "owned by another account");
    if ((info.st_mode & 0077) != 0 && chmod(path.constData(), 0700) != 0)
        return describe(folder, "other accounts may enter it and it cannot be narrowed");
    return QString();
}

} // namespace hostos
