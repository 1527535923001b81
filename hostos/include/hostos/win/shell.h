#pragma once

#include <QString>

// Autostart, shortcuts and the system panels. Each function runs on the caller's thread and keeps no
// state.
namespace hostos::win {

// Starts the program with the user's log-on: writes $XDG_CONFIG_HOME/autostart/<name>.desktop running
// `program` with `arguments` (split like a command line) in the program's folder, shown with the image
// file `iconPath` (a program file carries no icon of its own here). False when the name is refused
// (empty, '/', '\', "..", a leading '.', control characters) or the file can't be written.
bool startWithWindows(const QString& name, const QString& program, const QString& arguments,
    const QString& iconPath = QString());
// Removes that autostart entry; true when a file was removed.
bool cancelStartWithWindows(const QString& name);

// Writes a desktop entry at `shortcutPath` (Name from its file name, Comment, Icon, Path and Exec);
// `arguments` is split like a command line. False when the file name is refused or can't be written.
bool createShortcut(const QString& target, const QString& workingFolder, const QString& description,
    const QString& iconPath, const QString& shortcutPath, const QString& arguments);

// No firewall list is changed here (the programs' sockets bind loopback only): always false,
// "not applied".
bool throughSystemFireWall(const QString& programPath, const QString& displayName);

// There is no device manager to open: always false.
bool launchDeviceManager();

// Starts `system-config-printer` as startProgram starts programs when it is on PATH, else opens the local
// CUPS web page with the desktop's default browser (xdg-open). True when either was started.
bool launchPrinterPanel();

} // namespace hostos::win
