#pragma once

namespace kivra_launcher::ipc_interface {

// Warns the user that the page resources cannot be loaded. Any thread: the box is posted to the GUI
// thread and the caller does not wait for it. While one such box is open, further warnings are dropped:
// every resource of a page fails at once when the agent is gone, and one box says it.
void warnResourceLoadFailed();

// True while the warning box is open (or posted and not yet closed).
bool isResourceWarningOpen();

} // namespace kivra_launcher::ipc_interface
