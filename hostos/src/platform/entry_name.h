#pragma once

#include <QString>

namespace hostos::platform {

// Registry key and value names, autostart and shortcut names end up as file names or inside files
// that other programs parse: a name may not climb out of its folder, hide itself or break a line.
// True for a non-empty name of at most 255 characters without '/', '\', "..", control characters
// and without a leading '.'.
bool isSafeEntryName(const QString& name);

} // namespace hostos::platform
