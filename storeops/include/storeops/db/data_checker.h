#pragma once

#include "storeops/db/settings_paths.h"

#include <QString>

namespace storeops::json_db {
class Browser;
}

// The settings start-up check: run once by the agent's start-up thread, before the settings store
// is first used, so that the store loads repaired files.
namespace storeops::data_manage::data_checker {

// Installs the resource pack's default of each installation settings file that does not load, and
// gives each listed profile a default runtime file when its own does not load. When the app file
// had to be installed, the old profiles folder is moved aside ("Profiles.bak-<time>"), so the
// installation starts with no profiles and loses none of their files. True when the basis and env
// files are in place at the end (false at once when no app file could be installed).
bool checkSettings();
// The same on other folders.
bool checkSettings(const json_db::SettingsPaths& paths);

// Whether every file listed under "resources" of the agent store's basis settings has the listed
// SHA-1 in the program's resources folder.
bool checkResourceFiles();
// The same for another store and folder.
bool checkResourceFiles(const json_db::Browser& browser, const QString& resourcesDir);

} // namespace storeops::data_manage::data_checker
