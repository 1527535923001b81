#include "platform/app_folders.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace hostos::platform {
namespace {

// The vendor and product folder that the application-data folder of the programs uses as well.
const QString kAppFolder = QStringLiteral("/Dumel/Kivra");

QString canonicalOrAsIs(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? folder : canonical;
}

} // namespace

QString ownConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + kAppFolder;
}

QStringList ownFolders()
{
    QStringList folders;
    if (QCoreApplication::instance())
        folders << canonicalOrAsIs(QCoreApplication::applicationDirPath());
    folders << canonicalOrAsIs(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + kAppFolder);
    return folders;
}

} // namespace hostos::platform
