#pragma once

#include <QString>

// Starting programs. No shell is involved: the program is started directly with its arguments.
namespace hostos::win {

enum class ErrorCode { Success = 0, Failure = 1 };

enum class RunMode {
    Wait = 0, // waits until the program ends; its output goes to the null device
    WaitHidden = 1, // the same (there is no console window to hide)
    Detached = 2, // starts it and returns at once
};

enum class RunAdminMode { NoWait = 0, Wait = 1 };

// Runs `program` with `arguments` split like a command line (double quotes group words), in the
// program's folder when the path names one. Failure when the program could not be started; how it
// ended is not examined. The waiting modes block the calling thread until the program ends.
ErrorCode runCommand(const QString& program, const QString& arguments, RunMode mode);

// Nothing is ever started with raised rights: always Failure.
ErrorCode runCommandAdmin(const QString& program, const QString& arguments, RunAdminMode mode);

} // namespace hostos::win
