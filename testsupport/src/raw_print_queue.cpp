/*
 * Adds an enabled CUPS queue for a test with lpadmin, bound to the given device URI, and deletes
 * it on destruction if adding it succeeded. Admin tools run synchronously, and their merged output
 * becomes the error text. cupsServerMissingReason returns a reason when CUPS_SERVER is unset or
 * empty, and an empty string otherwise.
 */
#include "testsupport/raw_print_queue.h"

#include <QCoreApplication>
#include <QProcess>

#include <atomic>

namespace testsupport {
namespace {

bool runAdminTool(const QString& tool, const QStringList& arguments, QString& error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    if (!process.waitForFinished(60000)) {
        error = tool + QStringLiteral(" did not run: ") + process.errorString();
        return false;
    }
    // Output is kept even on success, so error_ can hold a message from a tool that exited with 0.
    error = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

QString cupsServerMissingReason()
{
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        return QStringLiteral("CUPS_SERVER is not set; scripts/test.sh starts a private cupsd for this test");
    return QString();
}

RawPrintQueue::RawPrintQueue(const QString& deviceUri)
    : RawPrintQueue(deviceUri, uniqueName())
{
}

RawPrintQueue::RawPrintQueue(const QString& deviceUri, const QString& name)
    : name_(name)
{
    ready_ = runAdminTool(QStringLiteral("lpadmin"),
        { QStringLiteral("-p"), name_, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri }, error_);
}

RawPrintQueue::~RawPrintQueue()
{
    QString ignored;
    if (ready_)
        runAdminTool(QStringLiteral("lpadmin"), { QStringLiteral("-x"), name_ }, ignored);
}

bool RawPrintQueue::isReady() const
{
    return ready_;
}

bool RawPrintQueue::rejectJobs()
{
    return runAdminTool(QStringLiteral("cupsreject"), { name_ }, error_);
}

const QString& RawPrintQueue::error() const
{
    return error_;
}

const QString& RawPrintQueue::name() const
{
    return name_;
}

QString RawPrintQueue::uniqueName()
{
    static std::atomic<int> counter { 0 };
    // Pid plus a process-wide counter, so queues of one process differ by count
    // (kivra_test_4321_1, then _2) and those of processes running side by side differ by pid.
    return QStringLiteral("kivra_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace testsupport
