#pragma once

#include <QString>

namespace storeops::update {

// Makes `path` a folder that only the running user can enter (0700), creating it and its parents.
// False when it cannot be made so, or when what stands there is a link or belongs to someone else:
// another local user must not be able to plant or swap the files the updater downloads and runs, or
// the tones the agent plays.
bool makePrivateFolder(const QString& path);

} // namespace storeops::update
