/*
 * Gives tests a throwaway folder of test-probe copies and reads back what those copies leave. The
 * constructor copies one probe binary under five names into folder_. run starts the copy named
 * probe from elsewhere_ and waits for it. waitForRecord and recordedState parse the '.record' file
 * that a started copy writes beside itself. Both readers share one layout: the working directory,
 * an argument count, that many arguments, then the descriptors and the session id.
 */
#include "program_folder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace {

const QString kProbe = QStringLiteral(KIVRA_BIN_DIR "/toolbox_test_probe");

} // namespace

ProgramFolder::ProgramFolder()
{
    valid_ = folder_.isValid() && elsewhere_.isValid();
    // && short-circuits, so after the first failed copy no further copies are tried and valid_
    // stays false.
    for (const char* name : { "probe", "Kivra", "kivra_launcher", "kivra_agent", "kivra_installer" })
        valid_ = valid_ && QFile::copy(kProbe, folder_.filePath(QString::fromLatin1(name)));
}

int ProgramFolder::run(const QStringList& args, QByteArray* output) const
{
    QProcess probe;
    probe.setWorkingDirectory(elsewhere_.path());
    probe.start(folder_.filePath(QStringLiteral("probe")), args);
    probe.closeWriteChannel();
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = probe.readAllStandardOutput();
    return probe.exitCode();
}

QStringList ProgramFolder::waitForRecord(const QString& program) const
{
    QFile record(folder_.filePath(program + QStringLiteral(".record")));
    // A liveness bound only: the record appears as soon as the started program runs.
    const QDeadlineTimer deadline(60000);
    while (!record.exists() && !deadline.hasExpired())
        QThread::msleep(10);
    if (!record.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromLocal8Bit(record.readAll()).split(QLatin1Char('\n'));
    const int count = lines.value(1).toInt();
    QStringList result { lines.value(0) };
    for (int i = 0; i < count; ++i)
        result << lines.value(2 + i);
    return result;
}

QStringList ProgramFolder::recordedState(const QString& program) const
{
    QFile record(folder_.filePath(program + QStringLiteral(".record")));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromLocal8Bit(record.readAll()).split(QLatin1Char('\n'));
    const int count = lines.value(1).toInt();
    return { lines.value(2 + count), lines.value(3 + count) };
}
