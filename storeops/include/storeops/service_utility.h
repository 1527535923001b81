#pragma once

#include <QRect>
#include <QString>

#include <functional>

// The agent's service functions besides notifications: start-up data, the crash-report upload,
// autostart, the clients' lifecycle, web caches, the serial number and the user agent. They take no
// lock of their own; the comments say which thread calls what.
namespace storeops::utility {

// Start-up, on the agent's main thread: report folder, serial number, screen size.
void initData();
// Makes the report folder with its missing parents.
void initDirectory();

// The installation's serial number: an upper-case UUID without braces.
QString sn();
void setSN(const QString& sn);

// The user-agent text of the agent's web requests; an empty id stands for the serial number.
// Any thread.
QString ua(const QString& id);

// Uploads the crash files recorded in the report index as one zip archive. Once per agent start.
// The recorded files and the index are deleted only after the server accepted them (a 2xx answer);
// only regular files inside the report folder are sent or deleted.
void feedBackCrashInfo();

// True while the launcher or any main program runs.
bool hasRelationalExeRunning();

// Starts the main program of every profile that starts with the system, in the profiles' order, through
// `start` (toolbox::process::launchKivra, or the agent's starter that also counts a main program it
// started as a client until the program took its lock). Called once, at the start of an agent run with
// "run" (the autostart entry's argument).
void launchAutoStartApp(const std::function<bool(int profileId)>& start);
// Writes the agent's autostart entry (running it with "run") while some profile wants to start with
// the system, and removes it otherwise.
void updateStartupSetting();

// Empties the profile's web cache but keeps its cookie files; false, with the cache as it was, when
// the folder is missing, a cookie file can't be set aside, or the folder can't be removed.
bool cleanCache(int profileId);
// Removes the profile's web cache folder; false when it is missing or can't be removed.
bool removeCache(int profileId);

// No firewall list is changed on this platform.
void throughXPFireWall();

// The primary screen's geometry, read on the first call (initData, on the main thread) and kept.
QRect screenResolution();

} // namespace storeops::utility
