#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Writes a zip resource pack holding the given entries; false when libzip fails.
bool writeTestPack(const QString& path, const QMap<QString, QByteArray>& entries);
