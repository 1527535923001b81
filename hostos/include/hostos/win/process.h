#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Starting programs. No shell is involved: the program is started directly with its arguments.
namespace hostos::win {

enum class ErrorCode { Success = 0, Failure = 1 };

enum class RunMode {
    Wait = 0, // waits until the program ends; its output goes to the null device
    WaitHidden = 1, // the same (there is no console window to hide)
    Detached = 2, // starts it and returns at once
};

enum class RunAdminMode { NoWait = 0, Wait = 1 };

// The one way the programs start another (the agent, the main program, the launcher, the installer, the
// browser, the printer panel): `program` (a path, or a bare name looked up on PATH) with exactly
// `arguments`, in `folder` (the caller's own when empty), detached: nobody waits for it and it leaves no
// zombie. It runs in a session of its own and gets none of the caller's descriptors but standard output
// and error; its standard input is the null device. True when it runs.
bool startProgram(const QString& program, const QStringList& arguments, const QString& folder = QString());

// Sets an environment variable for this process alone, as the web engine's set-up does with its switches
// and paths: every program started here (by the functions of this header, the desktop's opener, the
// printer panel) gets the value the variable had before this process first set it here, or goes without
// it when it had none. Any thread.
void setForThisProcessOnly(const char* name, const QByteArray& value);

// Sets an environment variable, or removes it without a value, for this process and every program
// started here alike, as the drop of a switch nobody may pass on. Any thread.
void setForEveryone(const char* name, const std::optional<QByteArray>& value);

// Puts every variable set through setForThisProcessOnly back as it was before this process set it, so
// that it and the programs it starts share one environment again: a test that set an engine up starts
// the next programs clean. Any thread.
void restoreEnvironment();

// Runs `program` with `arguments` split like a command line (double quotes group words), started as
// startProgram starts it, in the program's folder when the path names one. Failure when the program could
// not be started; how it ended is not examined. The waiting modes block the calling thread until the
// program ends.
ErrorCode runCommand(const QString& program, const QString& arguments, RunMode mode);

// The same through the desktop's elevation prompt (pkexec, found on PATH): the program runs as the
// administrator once one has authenticated, with its output on the caller's. Failure when pkexec is
// missing or could not be started; in the waiting mode also when the authentication was refused or the
// program could not be run. The waiting mode blocks the calling thread until it ends, prompt included.
ErrorCode runCommandAdmin(const QString& program, const QString& arguments, RunAdminMode mode);

} // namespace hostos::win
