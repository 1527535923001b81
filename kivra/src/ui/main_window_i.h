#pragma once

namespace ui {

// The main window as the tray icon and the JavaScript API see it (through app_global::mainWindow). GUI
// thread only: other threads post their calls to it.
class MainWindowI
{
public:
    virtual ~MainWindowI() = default;

    virtual void startFlashIcon() = 0;
    virtual void stopFlashIcon() = 0;
    virtual void flashTaskbar() = 0;
    // Closes the window (storing its geometry and telling the agent) and ends the event loop with 0.
    virtual void exitApp() = 0;
    virtual bool isMinimized() = 0;
    virtual void showNormal() = 0;
    virtual void showMinimized() = 0;
    virtual void raise() = 0;
};

} // namespace ui
