#pragma once

#include <toolbox/utility_structs/window_info.h>

// The calls a main window makes as it closes, each given up after `timeoutMs`: the merchant quit, and an
// agent that does not answer must not keep the program, its tray icon and its lock for the usual 10 s of
// every call. Any thread.
namespace ipc_interface::closing {

// Waits until the page's removal of this program's own profile, when one waits for the agent, got its
// answer; at most that call's own time-out. The agent answers the calls below only after the removal, and the
// program ends with its profile gone.
void awaitCurrentProfileRemoval();

void stopPlayTone(int timeoutMs);
// The stored placement of the window; false, `info` untouched, when the agent did not answer it in time.
// With the placement and the leaving told by session_calls' setWindowInfo and appExiting, given the same
// short time-outs.
bool getWindowInfo(toolbox::utility_structs::WindowInfo& info, int timeoutMs);

} // namespace ipc_interface::closing
