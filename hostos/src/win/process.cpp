#include "hostos/win/process.h"

#include <QFileInfo>
#include <QProcess>

namespace hostos::win {

ErrorCode runCommand(const QString& program, const QString& arguments, RunMode mode)
{
    const QStringList argumentList = QProcess::splitCommand(arguments);
    const QString folder = program.contains(QLatin1Char('/')) ? QFileInfo(program).absolutePath() : QString();

    if (mode == RunMode::Detached)
        return QProcess::startDetached(program, argumentList, folder) ? ErrorCode::Success
                                                                      : ErrorCode::Failure;

    QProcess process;
    process.setProgram(program);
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
