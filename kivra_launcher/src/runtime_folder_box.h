#pragma once

namespace kivra_launcher {

// The lock files, the port table and the bus keys live in the user's private runtime folder: without one
// no program of the user can find the others safely. True when it can be had; otherwise a box says why
// and false is returned once the user closed it. GUI thread.
bool ensurePrivateRuntimeFolder();

} // namespace kivra_launcher
