#pragma once

#include <QString>

#include <optional>

namespace pageshell::remote_debugging {

// The engine's remote-debugging endpoint asks nobody who they are, and every local account reaches
// loopback; developer mode opens the tools in a window instead. The engine is asked for the endpoint
// by QTWEBENGINE_REMOTE_DEBUGGING, by a switch in QTWEBENGINE_CHROMIUM_FLAGS, or (while that variable is
// unset) by a switch among the program's arguments; whoever starts a program may put either there.
// The engine splits its flags at spaces and trims every word of blanks (tabs, line breaks) before it
// looks for a switch, and trims the arguments too: so do these.

// The flags, in the engine's own quoting, without --remote-debugging-port (with its value, joined or
// as the next word) and --remote-debugging-pipe; nothing when they hold neither.
std::optional<QString> flagsWithout(const QString& flags);

// Drops the same switches from the program's arguments, in place (argv stays null-terminated). Before
// QApplication is made from them, which is before the log runs: dropFromEnvironment warns of it.
void dropFromArguments(int& argc, char** argv);

// Drops both from this process's environment before the engine reads it, warning once for each
// variable that asked for the endpoint, and once for arguments dropFromArguments dropped. GUI thread, before
// the engine starts.
void dropFromEnvironment();

} // namespace pageshell::remote_debugging
