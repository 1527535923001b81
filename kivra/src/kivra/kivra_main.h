#pragma once

class QApplication;

namespace kivra {

// The whole run of the main program for one profile: the entry point's body.
int kivraMain(int argc, char** argv);

// The profile's log "kivra_log_<id>" in the working directory: started with the entry types the program
// writes; stopping also deletes the file (a crash leaves it beside the dump).
void startProfileLog(int profileId);
void stopProfileLog(int profileId);

// The crash hook (the dump and its index line go to the report folder of the program folder, then the
// process ends with 1), then the agent guardian. Main thread, before other threads run.
void installCrashHandler();

// The program's compiled-in images and style sheets.
void initResources();

// Builds and shows the main window with its companions, runs the event loop and takes them down.
int runMainWindow(QApplication& app);

} // namespace kivra
