#include "hostos/win/process.h"

#include <QFileInfo>
#include <QProcess>

namespace hostos::win {

ErrorCode runCommand(const QString& program, const QString& arguments, RunMode mode)
{
    const QStringList argumentList = QProcess::splitCommand(arguments);
    // A path is made absolute before the child changes into its folder; a bare name is looked up on PATH.
    const bool isPath = program.contains(QLatin1Char('/'));
    const QString executable = isPath ? QFileInfo(program).absoluteFilePath() : program;
    const QString folder = isPath ? QFileInfo(program).absolutePath() : QString();

    if (mode == RunMode::Detached)
        return QProcess::startDetached(executable, argumentList, folder) ? ErrorCode::Success
                                                                         : ErrorCode::Failure;

    QProcess process;
    process.setProgram(executable);
    process.setArguments(argumentList);
    process.setWorkingDirectory(folder);
    // Nobody reads the output: the null device can't fill up and stall the program.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return ErrorCode::Failure;
    process.waitForFinished(-1);
    return ErrorCode::Success;
}

ErrorCode runCommandAdmin(const QString&, const QString&, RunAdminMode)
{
    return ErrorCode::Failure;
}

} // namespace hostos::win
