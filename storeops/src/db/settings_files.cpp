#include "settings_files.h"

#include "toolbox/json_document.h"

#include <toolbox/user_folder.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace storeops::json_db::settings_files {

bool makeFolder(const QString& path)
{
    return toolbox::makeUserFolder(path);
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
