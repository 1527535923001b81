#pragma once

#include <QString>
#include <QStringList>

namespace storeops::utility {

// The lines of the system-information log sent with crash reports: the application's folders, the
// system's folders and version, and which profiles are in use.
QStringList systemInfoLines();

// Writes those lines to the path (UTF-8, each ended by a line feed), replacing an older file.
bool writeSystemInfoLog(const QString& path);

} // namespace storeops::utility
