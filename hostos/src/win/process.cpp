#include "hostos/win/process.h"

#include "platform/child_environment.h"
#include "platform/program_start.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace hostos::win {
namespace {

// pkexec's own exit codes: the authentication was refused or dismissed, or the program could not run.
constexpr int kElevationRefused = 126;
constexpr int kElevationFailed = 127;

ErrorCode result(bool success)
{
    return success ? ErrorCode::Success : ErrorCode::Failure;
}

} // namespace

bool startProgram(const QString& program, const QStringList& arguments, const QString& folder)
{
    platform::ProgramStart start;
    start.program = program;
    start.arguments = arguments;
    start.folder = folder;
    return platform::startDetached(start);
}

void setForThisProcessOnly(const char* name, const QByteArray& value)
{
    platform::setForThisProcessOnly(name, value);
}

void setForEveryone(const char* name, const std::optional<QByteArray>& value)
{
    platform::setForEveryone(name, value);
}

void restoreEnvironment()
{
    platform::restoreEarlierValues();
}

ErrorCode runCommand(const QString& program, const QString& arguments, RunMode mode)
{
    platform::ProgramStart start;
    start.program = program;
    start.arguments = QProcess::splitCommand(arguments);
    // A bare name is looked up on PATH and runs where the caller is.
    if (program.contains(QLatin1Char('/')))
        start.folder = QFileInfo(program).absolutePath();
    if (mode == RunMode::Detached)
        return result(platform::startDetached(start));
    // Nobody reads the output: the null device can't fill up and stall the program.
    start.discardOutput = true;
    return result(platform::runToEnd(start).has_value());
}

ErrorCode runCommandAdmin(const QString& program, const QString& arguments, RunAdminMode mode)
{
    platform::ProgramStart start;
    start.program = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (start.program.isEmpty() || program.isEmpty())
        return ErrorCode::Failure;
    // pkexec wants the program's absolute path.
    const QString path = program.contains(QLatin1Char('/')) ? QFileInfo(program).absoluteFilePath()
                                                            : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return ErrorCode::Failure;
    start.arguments = QStringList { path } + QProcess::splitCommand(arguments);
    if (mode != RunAdminMode::Wait)
        return result(platform::startDetached(start));
    const std::optional<int> exitCode = platform::runToEnd(start);
    return result(exitCode && *exitCode != kElevationRefused && *exitCode != kElevationFailed);
}

} // namespace hostos::win
