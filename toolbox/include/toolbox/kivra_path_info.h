#pragma once

#include <common/ref_ptr.h>

#include <QString>

namespace toolbox {

// The one place where the system's folders and program paths are composed. Two roots: the program
// folder (the running executable's folder: programs, resources, updates, crash reports, plug-ins) and
// the user's application-data folder (settings, profiles, web cache). Paths are fixed when the object is
// made, and only the application-data folder is created here. Immutable, so any thread may read it.
class KivraPathInfo
{
public:
    KivraPathInfo();

    QString kivraDir() const { return kivraDir_; }
    QString resourcesDir() const { return resourcesDir_; }
    QString updatesDir() const { return updatesDir_; }
    QString reportDir() const { return reportDir_; }
    QString appdataDir() const { return appdataDir_; }
    QString cefcacheDir() const { return cefcacheDir_; }
    QString profilesDir() const { return profilesDir_; }
    QString kivraExePath() const { return kivraExePath_; }
    QString launcherExePath() const { return launcherExePath_; }
    QString serviceExePath() const { return serviceExePath_; }
    QString installerExePath() const { return installerExePath_; }

    QString profileDir(int profileId) const;
    QString cefcacheDir(int profileId) const;
    QString sorbanePakPath() const;
    QString driversPakPath() const;

private:
    QString kivraDir_;
    QString resourcesDir_;
    QString updatesDir_;
    QString reportDir_;
    QString appdataDir_;
    QString cefcacheDir_;
    QString profilesDir_;
    QString kivraExePath_;
    QString launcherExePath_;
    QString serviceExePath_;
    QString installerExePath_;
};

// The process's one instance, made on the first call (from any thread).
common::RefPtr<KivraPathInfo> kivraPathInfo();

// Makes the program folder the working directory, so that the relative names the programs use (their
// logs, the launcher's marker files) resolve there, wherever the program was started from: never in a
// folder of someone else's making. Each program calls it first thing, before the application object may
// exist. False when the folder can't be entered; the program must not go on then.
bool enterProgramFolder();

} // namespace toolbox
