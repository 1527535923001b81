/*
 * Builds the folder and file paths of the settings store, either from toolbox::kivraPathInfo for
 * the installed program or under folders the caller gives. The path helpers only join names and
 * create nothing on disk.
 */
#include "storeops/db/settings_paths.h"

#include <toolbox/kivra_path_info.h>

#include <QDir>

namespace storeops::json_db {

SettingsPaths SettingsPaths::installed()
{
    const auto folders = toolbox::kivraPathInfo();
    SettingsPaths paths;
    paths.appdataDir = folders->appdataDir();
    paths.profilesDir = folders->profilesDir();
    paths.resourcesDir = folders->resourcesDir();
    paths.sorbanePakPath = folders->sorbanePakPath();
    return paths;
}

SettingsPaths SettingsPaths::under(const QString& appdataDir, const QString& resourcesDir)
{
    SettingsPaths paths;
    paths.appdataDir = appdataDir;
    // Profiles go into "Profiles" under the app data folder, and the pack sits in the resources
    // folder.
    paths.profilesDir = QDir(appdataDir).filePath(QStringLiteral("Profiles"));
    paths.resourcesDir = resourcesDir;
    paths.sorbanePakPath = QDir(resourcesDir).filePath(QStringLiteral("sorbane.pak"));
    return paths;
}

QString SettingsPaths::profileDir(int id) const
{
    return QDir(profilesDir).filePath(QString::number(id));
}

QString SettingsPaths::appdataFile(const QString& name) const
{
    return QDir(appdataDir).filePath(name);
}

QString SettingsPaths::profileFile(const QString& profileKey, const QString& name) const
{
    // profileFile("3", localFile) gives <profilesDir>/3/Settings-Local.json, inside the folder
    // profileDir(3) returns.
    return QDir(QDir(profilesDir).filePath(profileKey)).filePath(name);
}

} // namespace storeops::json_db
