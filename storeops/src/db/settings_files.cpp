#include "settings_files.h"

#include "toolbox/json_document.h"

#include <toolbox/user_folder.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace storeops::json_db::settings_files {

bool makeFolder(const QString& path)
{
    return toolbox::makeUserFolder(path);
}

bool writeDocument(const toolbox::JsonDocument& document, const QString& path)
{
    return document.toFile(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void removeLeftoverTemporaries(const QString& path)
{
    const QFileInfo file(path);
    const QDir folder = file.dir();
    const QRegularExpression temporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QStringList candidates = folder.entryList(
        { file.fileName() + QStringLiteral(".??????") }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : candidates) {
        if (temporary.match(name).hasMatch())
            QFile::remove(folder.filePath(name));
    }
}

bool loadsAsObject(const QString& path)
{
    // A file that is not there yet (every settings file on the first start) is no text to parse: the
    // parser would only report an empty text as broken JSON.
    if (!QFileInfo(path).isFile())
        return false;
    toolbox::JsonDocument document;
    return document.fromFile(path);
}

} // namespace storeops::json_db::settings_files
