#include "program/launcher_program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace launcher_program {

namespace {

const QStringList kMarkers
    = { QStringLiteral("debug_launcher_tag"), QStringLiteral("ignore_certificate_error_tag"),
          QStringLiteral("ignore_certicifate_tag"), QStringLiteral("ignore_certicifate_error_tag") };

} // namespace

ProgramFolder::ProgramFolder()
{
    ok_ = dir_.isValid()
        && QFile::copy(
            QStringLiteral(KIVRA_BIN_DIR "/kivra_launcher"), dir_.filePath(QStringLiteral("kivra_launcher")));
}

QStringList ProgramFolder::markers() const
{
    QStringList found;
    for (const QString& marker : kMarkers)
        if (QFile::exists(dir_.filePath(marker)))
            found << marker;
    return found;
}

QStringList ProgramFolder::dumps() const
{
    return QDir(dir_.filePath(QStringLiteral("report"))).entryList({ QStringLiteral("*.dmp") }, QDir::Files);
}

void startLauncher(QProcess& process, const ProgramFolder& folder, const QStringList& arguments)
{
    process.setWorkingDirectory(folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(folder.path() + QStringLiteral("/kivra_launcher"), arguments);
}

LauncherRun runLauncher(const ProgramFolder& folder, const QStringList& arguments, int boundMs)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    startLauncher(process, folder, arguments);
    LauncherRun run;
    run.finished = process.waitForStarted(5000) && process.waitForFinished(boundMs)
        && process.exitStatus() == QProcess::NormalExit;
    run.elapsedMs = timer.elapsed();
    run.exitCode = process.exitCode();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    return run;
}

} // namespace launcher_program
