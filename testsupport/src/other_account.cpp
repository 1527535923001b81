#include "testsupport/other_account.h"

#include <pwd.h>
#include <unistd.h>

#include <mutex>

namespace testsupport {
namespace {

const char kName[] = "kivra-other";

QStringList asAccount(const passwd& account)
{
    return { QStringLiteral("--reuid=%1").arg(account.pw_uid),
        QStringLiteral("--regid=%1").arg(account.pw_gid), QStringLiteral("--clear-groups"),
        QStringLiteral("--"), QStringLiteral(TESTSUPPORT_BIN_DIR "/testsupport_bus_intruder") };
}

// Tests running side by side may both make the account: one useradd at a time, and "exists" is fine.
std::string makeAccount()
{
    if (getpwnam(kName))
        return std::string();
    QProcess useradd;
    useradd.start(QStringLiteral("useradd"),
        { QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
            QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(kName) });
    if (!useradd.waitForFinished(30000))
        return "useradd did not run: " + useradd.errorString().toStdString();
    if (!getpwnam(kName))
        return "useradd failed: " + useradd.readAllStandardError().toStdString();
    return std::string();
}

} // namespace

std::string OtherAccount::prepare()
{
    if (geteuid() != 0)
        return "needs root to make a second local account and act as it";
    static std::mutex making;
    std::lock_guard<std::mutex> lock(making);
    if (const std::string failure = makeAccount(); !failure.empty())
        return failure;
    // A file every account may read.
    const QStringList probe = runIntruder({ QStringLiteral("read"), QStringLiteral("/etc/passwd") });
    if (probe.value(0) != QStringLiteral("/etc/passwd read"))
        return "cannot run the intruder as " + std::string(kName) + ": " + probe.join(' ').toStdString();
    return std::string();
}

void OtherAccount::startIntruder(QProcess& process, const QStringList& arguments)
{
    const passwd* account = getpwnam(kName);
    if (!account)
        return;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral("setpriv"), asAccount(*account) + arguments);
}

QStringList OtherAccount::runIntruder(const QStringList& arguments, int boundMs)
{
    QProcess process;
    startIntruder(process, arguments);
    if (!process.waitForStarted(10000))
        return { QStringLiteral("not started: ") + process.errorString() };
    process.closeWriteChannel();
    if (!process.waitForFinished(boundMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
    QStringList lines;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

} // namespace testsupport
