#pragma once

#include <QString>
#include <QStringList>

namespace hostos::platform {

// The folder of the system's own per-user configuration: $XDG_CONFIG_HOME/Dumel/Kivra.
QString ownConfigFolder();

// The folders whose files belong to the application: the program folder (when an application object
// exists) and the per-user data folder $XDG_DATA_HOME/Dumel/Kivra, each canonical when it exists.
QStringList ownFolders();

} // namespace hostos::platform
