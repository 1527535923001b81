#pragma once

namespace pageshell::sandbox {

// Chromium's sandbox stays on, except as root (Chromium refuses to start a sandboxed root) and where
// a process cannot make the user namespace the sandbox is built on.
bool mustDisable(bool runningAsRoot, bool canCreateUserNamespace);
// Tries unshare(CLONE_NEWUSER) in a forked child, so this process stays as it is.
bool canCreateUserNamespace();

} // namespace pageshell::sandbox
