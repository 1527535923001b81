#include "storeops/db/settings_paths.h"

#include <QDir>

namespace storeops::json_db {

SettingsPaths SettingsPaths::under(const QString& appdataDir, const QString& resourcesDir)
{
    SettingsPaths paths;
    paths.appdataDir = appdataDir;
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
    return QDir(QDir(profilesDir).filePath(profileKey)).filePath(name);
}

} // namespace storeops::json_db
