#pragma once

#include <QString>

namespace storeops::json_db {

// Where the settings files and the shipped defaults live. The agent takes them from the
// application's directories; a store or check built on other folders (tests) gets them here.
// A plain value.
struct SettingsPaths
{
    QString appdataDir;
    QString profilesDir;
    QString resourcesDir;
    QString sorbanePakPath;

    // The application's own folders (toolbox::kivraPathInfo).
    static SettingsPaths installed();
    // The usual layout below one application-data folder and one resources folder.
    static SettingsPaths under(const QString& appdataDir, const QString& resourcesDir);

    QString profileDir(int id) const;
    // A settings file of the installation ("Settings-App.json", ...).
    QString appdataFile(const QString& name) const;
    // A settings file of one profile ("Settings-Local.json", ...), the id as its folder's key.
    QString profileFile(const QString& profileKey, const QString& name) const;
};

} // namespace storeops::json_db
