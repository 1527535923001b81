#pragma once

#include <QString>
#include <QTemporaryFile>

#include <sys/types.h>

namespace testsupport {

// A private X server (Xvfb, one 1280x1024 screen, display number picked by the server) with the icewm
// window manager on it, for window tests that need a real window manager: maximising, the work area
// above the task bar, placement of windows. The display of scripts/test.sh has no window manager, so
// these tests bring their own. Both processes are stopped by their PID when the object goes.
// Construct and destroy on one thread; the Qt application that uses the display must be gone before.
class WindowManagerDisplay
{
public:
    enum class Manager {
        IceWm,
        None, // a bare X server: what a desktop without any window manager or compositor shows
    };

    explicit WindowManagerDisplay(Manager manager = Manager::IceWm);
    ~WindowManagerDisplay();
    WindowManagerDisplay(const WindowManagerDisplay&) = delete;
    WindowManagerDisplay& operator=(const WindowManagerDisplay&) = delete;

    // True once the server runs and the window manager (if any) has published its work area.
    bool isRunning() const { return running_; }
    // ":N", for DISPLAY.
    QString displayName() const { return displayName_; }
    // Why it is not running.
    QString error() const { return error_; }

private:
    bool startServer();
    bool startWindowManager();
    bool waitForWorkArea();
    static void stop(pid_t& pid);

    pid_t serverPid_ = -1;
    pid_t windowManagerPid_ = -1;
    QString displayName_;
    QString error_;
    // icewm's error output, shown when it ends at start-up.
    QTemporaryFile errorLog_;
    bool running_ = false;
};

} // namespace testsupport
