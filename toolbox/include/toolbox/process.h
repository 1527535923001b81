#pragma once

#include <QString>

namespace toolbox::process {

// Single instances: one named mutex per program kind (the main programs share one, whatever their
// profile). A create keeps the mutex for this process until its release or the process's end; a create
// while this process already holds it keeps that one. They return true when this process holds the
// mutex afterwards. Any thread may call them.
bool createKivraAppMutex();
bool createLauncherMutex();
bool createServiceMutex();
// A main program's mutex of its own profile, held until the process ends: only one main program runs
// per profile, whichever of them holds the shared one above. True when this process holds it afterwards.
bool createKivraProfileMutex(qint64 profileId);

// True while some process of the user holds that kind's mutex (this one included). For the main
// programs also while any of them holds a profile's mutex: only the first of them holds the shared one.
bool hasKivraAppRunning();
bool hasKivraProfileRunning(qint64 profileId);
bool hasLauncherRunning();
bool hasServiceRunning();

// Drop this process's mutex of that kind; harmless when it holds none.
void releaseKivraAppMutex();
void releaseLauncherMutex();
void releaseServiceMutex();

// Start a program of the program folder as a detached process (hostos::win::startProgram: a session of
// its own, none of this process's descriptors but standard output and error), without a shell, with its
// folder as working directory and exactly the one argument given. True when the operating system started
// it.
bool launchKivra(qint64 profileId); // "--profile=<id>"
bool launchLauncherFromServices(); // "FromServices"
bool launchService(const QString& argument); // an empty text is still one argument
// Starts a downloaded installer: callers start it only after its SHA-1 matched the expected one.
bool launchInstaller(const QString& argument);

} // namespace toolbox::process
