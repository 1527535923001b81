// Makes one of the launcher's calls to the agent in a process of its own, so that the agent it may start
// is the one beside this program: prints what the call gave, one line. "ensureAgentRunning" prints its
// result and the steady clock's milliseconds when it returned.
//
// Copied as "kivra_agent" it stands in for the agent instead: it appends a line to "agent_starts" beside
// itself, takes the agent's mutex, writes the steady clock's milliseconds at that moment and its process id
// into "agent_held", and holds the mutex until "agent_release" appears there (or a minute passed).
#include "ipc_interface/launcher_calls.h"
#include "worker.h"

#include <postway/postway.h>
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

#include <unistd.h>
#include <zmq.hpp>

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int standInForTheAgent(const QDir& folder)
{
    QFile starts(folder.filePath(QStringLiteral("agent_starts")));
    if (starts.open(QIODevice::Append))
        starts.write("started\n");
    starts.close();
    if (!toolbox::process::createServiceMutex())
        return 1;
    QSaveFile held(folder.filePath(QStringLiteral("agent_held")));
    if (!held.open(QIODevice::WriteOnly))
        return 1;
    QTextStream(&held) << steadyMs() << '\n' << ::getpid() << '\n';
    if (!held.commit())
        return 1;
    const QDeadlineTimer bound(60000);
    while (!QFile::exists(folder.filePath(QStringLiteral("agent_release"))) && !bound.hasExpired())
        QThread::msleep(20);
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
    if (call == QLatin1String("launchApp"))
        result = calls::launchApp(3) ? QStringLiteral("true") : QStringLiteral("false");
    else if (call == QLatin1String("getEnvVaule"))
        result = QStringLiteral("[%1]").arg(calls::getEnvVaule(QStringLiteral("web_url")));
    else if (call == QLatin1String("getProfileList"))
        result = QStringLiteral("%1 profiles").arg(calls::getProfileList().size());
    else if (call == QLatin1String("ensureAgentRunning"))
        result = QStringLiteral("%1 %2")
                     .arg(kivra_launcher::ensureAgentRunning() ? QStringLiteral("true")
                                                               : QStringLiteral("false"))
                     .arg(steadyMs());
    else
        return 2;
    QTextStream(stdout) << result << '\n';
    return 0;
}
