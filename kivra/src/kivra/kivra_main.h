#pragma once

#include <QString>

#include <memory>

class QApplication;

namespace ui {
class AppMainWindow;
class NotificationManager;
} // namespace ui

namespace kivra {

// The main window with its companions, wired to the bus subscriber, the desktop notices and the
// JavaScript API as the program runs them. GUI thread.
class MainWindowSet
{
public:
    // Builds the window and the notices and connects them; nothing is shown or loaded yet.
    MainWindowSet();
    // Takes the window down before the notices that talk to it.
    ~MainWindowSet();
    MainWindowSet(const MainWindowSet&) = delete;
    MainWindowSet& operator=(const MainWindowSet&) = delete;

    // Loads the start address and shows the window, which becomes app_global::mainWindow.
    void open(const QString& url);

    ui::AppMainWindow* window() const { return window_.get(); }
    ui::NotificationManager* notices() const { return notices_.get(); }

private:
    std::unique_ptr<ui::NotificationManager> notices_;
    std::unique_ptr<ui::AppMainWindow> window_;
};

// The whole run of the main program for one profile: the entry point's body.
int kivraMain(int argc, char** argv);

// The profile's log "kivra_log_<id>" in the working directory: started with the entry types the program
// writes; stopping also deletes the file (a crash leaves it beside the dump).
void startProfileLog(int profileId);
void stopProfileLog(int profileId);

// The crash hook (the dump and its index line go to the report folder of the program folder, then the
// process ends with 1), then the agent guardian. Main thread, before other threads run.
void installCrashHandler();

// The program's compiled-in images and style sheets, and the programs' icon on its windows. After the
// application object is made.
void initResources();

// Pages must go before the engine's profile: deletes the web dialogs whose deferred deletion never ran
// after the event loop, and developer tools windows. GUI thread.
void deleteRemainingPageWindows();

// Builds and shows the main window with its companions, runs the event loop and takes them down.
int runMainWindow(QApplication& app);

} // namespace kivra
