#pragma once

#include <QString>

namespace hostos {

// The user's private folder for the system's runtime files: the single-instance lock files, the port
// table and the bus secret, in "kivra" under the user's runtime folder ($XDG_RUNTIME_DIR). Made, for the
// owner only, when missing; one that others may enter is narrowed first. Empty when it can't be made or
// isn't the user's own folder. Any thread.
QString privateRuntimeFolder();

} // namespace hostos
