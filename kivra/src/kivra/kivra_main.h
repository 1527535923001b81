#pragma once

class QApplication;

namespace kivra {

// The whole run of the main program for one profile: the entry point's body.
int kivraMain(int argc, char** argv);

// Builds and shows the main window with its companions, runs the event loop and takes them down.
int runMainWindow(QApplication& app);

} // namespace kivra
