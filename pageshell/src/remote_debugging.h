#pragma once

#include <QString>

#include <optional>

namespace pageshell::remote_debugging {

// The engine's remote-debugging endpoint asks nobody who they are, and every local account reaches
// loopback; developer mode opens the tools in a window instead. The engine is asked for the endpoint
// by QTWEBENGINE_REMOTE_DEBUGGING or by a switch in QTWEBENGINE_CHROMIUM_FLAGS; the environment a
// program is started with may hold either.

// The flags, in the engine's own quoting, without --remote-debugging-port (with its value, joined or
// as the next word) and --remote-debugging-pipe; nothing when they hold neither.
std::optional<QString> flagsWithout(const QString& flags);

// Drops both from this process's environment before the engine reads it, warning once for each
// variable that asked for the endpoint. GUI thread, before the engine starts.
void dropFromEnvironment();

} // namespace pageshell::remote_debugging
