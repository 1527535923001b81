#pragma once

class QWidget;

// Process-wide state of the launcher.
namespace kivra_launcher {

class Worker;

// The Worker, set by main right after it is made and cleared before it is deleted. GUI thread writes;
// the bus's thread only tests it.
Worker* worker();
void setWorker(Worker* worker);

// Whether the add-profile window is open: written by the Worker on the GUI thread, read by the JavaScript
// API on the engine's file thread.
bool isAddProfileViewerOpen();
void setAddProfileViewerOpen(bool open);

// The window that "changeLauncherToForeground" raises; null while none is registered. GUI thread.
QWidget* foregroundWindow();
void setForegroundWindow(QWidget* window);

} // namespace kivra_launcher
