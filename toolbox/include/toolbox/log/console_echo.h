#pragma once

namespace toolbox::log {

// What a program started from a terminal prints there: its warnings and errors, each line named after
// the program. The debug output (every log entry, as the log writer echoes it, and the debug messages
// of the libraries) stays in the log files unless the environment variable KIVRA_LOG_ECHO is 1; Qt's
// own QT_LOGGING_RULES still has the last word. A library message whose cause is known (no sound server)
// shows as that cause, once per program. Call at the start of main, before any output.
void setUpConsoleEcho();

} // namespace toolbox::log
