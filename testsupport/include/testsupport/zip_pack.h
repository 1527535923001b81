#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace testsupport {

// Writes a zip pack holding the given entries (names in UTF-8, contents compressed as the shipped packs
// are), replacing any file at `path`; false when libzip fails.
bool writePack(const QString& path, const QMap<QString, QByteArray>& entries);

} // namespace testsupport
