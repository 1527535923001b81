#include "settings_files.h"

#include "toolbox/json_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace storeops::json_db::settings_files {

bool makeFolder(const QString& path)
{
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).path();
    if (parent != folder && !makeFolder(parent))
        return false;
    // mkdir with the mode itself, not a chmod afterwards: the folder is never open to others.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
        return true;
    return errno == EEXIST && QFileInfo(folder).isDir();
}

bool writeDocument(const toolbox::JsonDocument& document, const QString& path)
{
    return document.toFile(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool loadsAsObject(const QString& path)
{
    toolbox::JsonDocument document;
    return document.fromFile(path);
}

} // namespace storeops::json_db::settings_files
