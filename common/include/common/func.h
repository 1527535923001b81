#pragma once

#include <QString>

namespace common::func {

// The path of `name` inside `dir`, with '/' separators.
QString joinPath(const QString& dir, const QString& name);

// Size of the file in bytes; 0 when it cannot be read.
unsigned int fileLength(const QString& path);

// Local time as "yyyy-MM-dd HH:mm:ss.zzz".
QString currentTime();

// A text of currentTime() that may stand in a file name on any platform (no ':' or ' ').
QString timeToFileName(const QString& time);

// The whole file decoded as UTF-8; empty when it cannot be read.
QString readUTF8FileContent(const QString& path);

// Rewrites the path in place with the native separator.
void slashFix(QString& path);

} // namespace common::func
