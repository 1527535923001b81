/*
 * Keeps the launcher's process-wide state in file-local variables behind getters and setters. The
 * Worker pointer and the add-profile flag are atomic because other threads read them, and the
 * foreground window is a QPointer.
 */
#include "launcher_state.h"

#include <QPointer>
#include <QWidget>

#include <atomic>

namespace kivra_launcher {

namespace {

std::atomic<Worker*> currentWorker { nullptr };
std::atomic_bool addProfileViewerOpen { false };
// A window deleted without being unregistered must not be activated.
QPointer<QWidget> foreground;

} // namespace

Worker* worker()
{
    return currentWorker;
}

void setWorker(Worker* worker)
{
    currentWorker = worker;
}

bool isAddProfileViewerOpen()
{
    return addProfileViewerOpen;
}

void setAddProfileViewerOpen(bool open)
{
    addProfileViewerOpen = open;
}

QWidget* foregroundWindow()
{
    return foreground;
}

void setForegroundWindow(QWidget* window)
{
    foreground = window;
}

} // namespace kivra_launcher
