#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <vector>

namespace launcher_program {

// An installation as the merchant gets it: the launcher, the agent and the main program built here, and
// the resource packs, in a temporary program folder.
class Installation
{
public:
    Installation();
    bool ok() const { return ok_; }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

// What one first start showed.
struct FirstStart
{
    bool shown = false; // a window of the launcher became visible within the bound
    qint64 windowMs = -1; // from the launcher's start to that window
    pid_t agent = -1; // the agent the launcher started, still running; -1 when none was found
};

// The first start of a new user: the launcher of the installation, with user folders (home, XDG folders,
// runtime folder, temporary folder) made for this start alone, on the X display that DISPLAY names, timed
// until a window of the launcher is visible there (at most boundMs). The launcher is ended afterwards;
// the agent it started is left running for the caller (see endProcess). Call adoptOrphans() once first:
// the agent, started detached, becomes this process's child.
FirstStart runFirstStart(const Installation& installation, int boundMs);

// Makes this process the reaper of its descendants' orphans (the detached agent), so that they can be
// ended and waited for by their pid.
bool adoptOrphans();
// Ends the process (SIGKILL) and waits for it.
void endProcess(pid_t pid);
// Ends every child of this process but those listed, and waits for them.
void endChildren(const std::vector<pid_t>& spared = {});

} // namespace launcher_program
