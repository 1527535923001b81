#pragma once

#include <QString>

namespace hostos {

// The user's private folder for the system's runtime files: the single-instance lock files, the port
// table and the bus keys. Every program of the user must find the same one, and no other account may
// make, enter or replace it: it is "kivra" in $XDG_RUNTIME_DIR when that is the user's own folder with
// mode 0700 (as the XDG rules require), else "kivra-runtime" in the user's cache folder ($XDG_CACHE_HOME,
// or .cache in the home folder), never a shared name in /tmp, which another account could make first.
// Made for the owner only when missing; one of the user's that others may enter is narrowed first.
// Empty when no such folder can be had; then whyNot, when given, says why. Any thread.
QString privateRuntimeFolder(QString* whyNot = nullptr);

} // namespace hostos
