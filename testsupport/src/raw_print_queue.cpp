#include "testsupport/raw_print_queue.h"

#include <QCoreApplication>
#include <QProcess>

#include <atomic>

namespace testsupport {
namespace {

    bool runLpadmin(const QStringList& arguments, QString& error)
    {
        QProcess lpadmin;
        lpadmin.setProcessChannelMode(QProcess::MergedChannels);
        lpadmin.start(QStringLiteral("lpadmin"), arguments);
        if (!lpadmin.waitForFinished(60000)) {
            error = QStringLiteral("lpadmin did not run: ") + lpadmin.errorString();
            return false;
        }
        error = QString::fromLocal8Bit(lpadmin.readAll()).trimmed();
        return lpadmin.exitStatus() == QProcess::NormalExit && lpadmin.exitCode() == 0;
    }

} // namespace

QString cupsServerMissingReason()
{
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        return QStringLiteral("CUPS_SERVER is not set; scripts/test.sh starts a private cupsd for this test");
    return QString();
}

RawPrintQueue::RawPrintQueue(const QString& deviceUri)
    : name_(uniqueName())
{
    ready_ = runLpadmin(
        { QStringLiteral("-p"), name_, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri }, error_);
}

RawPrintQueue::~RawPrintQueue()
{
    QString ignored;
    if (ready_)
        runLpadmin({ QStringLiteral("-x"), name_ }, ignored);
}

bool RawPrintQueue::isReady() const
{
    return ready_;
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
    return QStringLiteral("kivra_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace testsupport
