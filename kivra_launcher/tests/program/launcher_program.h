#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace launcher_program {

// A temporary program folder holding a copy of the built launcher and nothing else: no agent can be
// started from it.
class ProgramFolder
{
public:
    ProgramFolder();
    bool ok() const { return ok_; }
    QString path() const { return dir_.path(); }
    // The marker files present in the folder.
    QStringList markers() const;
    // The crash dumps of the report folder.
    QStringList dumps() const;

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

struct LauncherRun
{
    bool finished = false;
    int exitCode = -1;
    qint64 elapsedMs = 0;
};

// Starts the launcher in its folder, on the offscreen platform.
void startLauncher(QProcess& process, const ProgramFolder& folder, const QStringList& arguments);
// Runs it to its end (bounded; killed when it does not end in time).
LauncherRun runLauncher(const ProgramFolder& folder, const QStringList& arguments, int boundMs);

} // namespace launcher_program
