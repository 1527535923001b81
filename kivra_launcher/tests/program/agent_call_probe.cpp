// Makes one of the launcher's calls to the agent in a process of its own, so that the agent it may start
// is the one beside this program: prints what the call gave, one line. "ensureAgentRunning" prints its
// result and the steady clock's milliseconds when it returned.
//
// Copied as "kivra_agent" it stands in for the agent instead, and like the agent a start that finds the
// agent's mutex taken takes nothing and ends with 1. Each start appends "<pid> started" to "agent_starts"
// beside itself. The one that takes the mutex writes the steady clock's milliseconds at that moment and its
// process id into "agent_held", and holds the mutex until "agent_release" appears there (or the tests' hang
// bound passed); any other appends "<pid> refused" to "agent_starts". With "agent_late" beside it, a start
// tries for the mutex only once the agent was started again, as an agent slowed down by a busy machine.
#include "ipc_interface/launcher_calls.h"
#include "worker.h"

#include <postway/postway.h>
#include <testsupport/hang_bound.h>
#include <toolbox/process.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <QThread>

#include <chrono>
#include <functional>

#include <unistd.h>
#include <zmq.hpp>

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool appendLine(const QDir& folder, const QString& line)
{
    QFile starts(folder.filePath(QStringLiteral("agent_starts")));
    return starts.open(QIODevice::Append) && starts.write(line.toUtf8() + '\n') > 0;
}

int startCount(const QDir& folder)
{
    QFile starts(folder.filePath(QStringLiteral("agent_starts")));
    return starts.open(QIODevice::ReadOnly) ? starts.readAll().count("started") : 0;
}

void waitUntil(const std::function<bool()>& condition)
{
    const QDeadlineTimer bound(testsupport::kHangBoundMs);
    while (!condition() && !bound.hasExpired())
        QThread::msleep(20);
}

int standInForTheAgent(const QDir& folder)
{
    const QString pid = QString::number(::getpid());
    if (!appendLine(folder, pid + QStringLiteral(" started")))
        return 1;
    if (QFile::exists(folder.filePath(QStringLiteral("agent_late"))))
        waitUntil([&folder] { return startCount(folder) > 1; });
    if (!toolbox::process::createServiceMutex()) {
        appendLine(folder, pid + QStringLiteral(" refused"));
        return 1;
    }
    QSaveFile held(folder.filePath(QStringLiteral("agent_held")));
    if (!held.open(QIODevice::WriteOnly))
        return 1;
    QTextStream(&held) << steadyMs() << '\n' << pid << '\n';
    if (!held.commit())
        return 1;
    waitUntil([&folder] { return QFile::exists(folder.filePath(QStringLiteral("agent_release"))); });
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QFileInfo self(QCoreApplication::applicationFilePath());
    if (self.fileName() == QLatin1String("kivra_agent"))
        return standInForTheAgent(self.dir());

    zmq::context_t context;
    PostwayNameSpace::Postway::Init(&context);
    namespace calls = kivra_launcher::ipc_interface;
    const QString call = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    QString result;
    // A call the agent did not answer gives no value.
    const QString failed = QStringLiteral("failed");
    if (call == QLatin1String("launchApp")) {
        const auto launched = calls::launchApp(3);
        result = !launched ? failed : *launched ? QStringLiteral("true") : QStringLiteral("false");
    } else if (call == QLatin1String("getEnvVaule")) {
        const auto value = calls::getEnvVaule(QStringLiteral("web_url"));
        result = value ? QStringLiteral("[%1]").arg(*value) : failed;
    } else if (call == QLatin1String("getProfileList")) {
        const auto profiles = calls::getProfileList();
        result = profiles ? QStringLiteral("%1 profiles").arg(profiles->size()) : failed;
    } else if (call == QLatin1String("ensureAgentRunning"))
        result = QStringLiteral("%1 %2")
                     .arg(kivra_launcher::ensureAgentRunning() ? QStringLiteral("true")
                                                               : QStringLiteral("false"))
                     .arg(steadyMs());
    else
        return 2;
    QTextStream(stdout) << result << '\n';
    return 0;
}
