// The built agent as the system runs it: copied into a program folder of its own beside stub client
// programs, in a private network namespace (connected, with private ports, and nothing leaves), with its
// server address on a loopback HTTP server.
#include "support/agent_program.h"
#include "support/agent_world.h"
#include "support/bus_call.h"

#include "loopback_http_server.h"

#include <postway/postway.h>
#include <postway/subscriber.h>
#include <testsupport/hang_bound.h>
#include <testsupport/private_network.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/process.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace agent_test;
using testsupport::expectPassedInPrivateNetwork;
using testsupport::runInPrivateNetwork;

namespace {

using testsupport::kHangBoundMs;

// The port the agent binds for client calls when it is free. The port test occupies it to force
// another.
constexpr int kDefaultClientSendPort = 6558;

// The notices published to the launcher, with the time each arrived.
class LauncherInbox
{
public:
    // Subscribes on the configured client-receive port under the launcher's topic. Each frame is
    // kept as UTF-8 text.
    bool start()
    {
        return subscriber_.Start(toolbox::Config::get()->clientRecvPort(), "KV_LAUNCHER_NAME",
            [this](const char* data, unsigned int size, bool ended, void*&, unsigned int&) {
                // The ended call is skipped; only message frames are recorded.
                if (ended)
                    return;
                // The callback may run on another thread than the reads in has() and
                // firstArrivalMs(), hence the lock.
                std::lock_guard<std::mutex> lock(mutex_);
                texts_.push_back(QString::fromUtf8(data, static_cast<int>(size)));
                // 0 means nothing has arrived yet. Only the first frame sets the time, so later
                // notices never move it.
                if (firstArrivalMs_ == 0)
                    firstArrivalMs_ = QDateTime::currentMSecsSinceEpoch();
            });
    }
    bool has(const QString& topic)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const QString& text : texts_) {
            // The topic must appear as a quoted string. For example, "closeLauncher" matches only
            // with its quotes, not inside a longer name such as closeLauncherNow.
            if (text.contains(QLatin1Char('"') + topic + QLatin1Char('"')))
                return true;
        }
        return false;
    }
    // Wall-clock time of the first notice, to compare with a file's time.
    qint64 firstArrivalMs()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return firstArrivalMs_;
    }

private:
    PostwayNameSpace::Subscriber subscriber_ { nullptr };
    std::mutex mutex_;
    std::vector<QString> texts_;
    // Stays 0 until the first notice. The crash test subtracts it from the launcher record's
    // modification time.
    qint64 firstArrivalMs_ = 0;
};

// Names of the plain files in the report folder, sorted by name. Empty when the folder is missing.
QStringList reportFiles(const AgentWorld& world)
{
    return QDir(world.folder.reportDir()).entryList(QDir::Files, QDir::Name);
}

// The index_ file holds one path per line; blank lines are dropped. Empty when the file cannot be
// opened.
QStringList indexLines(const AgentWorld& world)
{
    QFile index(QDir(world.folder.reportDir()).filePath(QStringLiteral("index_")));
    if (!index.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(index.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Crashes the agent's main thread as a fault would, and checks what the crash left behind.
std::string crashAndCheck(AgentWorld& world, ChildProcess& agent, int boundMs, LauncherInbox& inbox)
{
    // tgkill with the pid as the thread id hits the main thread itself, as a fault there would. A
    // process-wide kill could reach any thread.
    REQUIRE(syscall(SYS_tgkill, agent.pid(), agent.pid(), SIGSEGV) == 0, "could not signal the agent");
    // Bounded, so a crash handler that hangs fails the check instead of blocking the run.
    const std::optional<int> status = agent.waitForExit(boundMs);
    // The agent must end by SIGSEGV. A handler that wrote its report and then exited normally
    // would show as WIFEXITED and fail here.
    REQUIRE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV,
        "the crashed agent ended with " + exitText(status));
    const QStringList files = reportFiles(world);
    QString dump;
    // Keeps the last matching name; with names sorted, that is the greatest one.
    for (const QString& name : files) {
        if (name.startsWith(QStringLiteral("KV_LOCAL_SERVICE_NAME__"))
            && name.endsWith(QStringLiteral(".dmp")))
            dump = name;
    }
    REQUIRE(!dump.isEmpty(), "no dump in report/: " + files.join(' ').toStdString());
    // The log copy is the dump's name plus ".log", e.g. X.dmp and X.dmp.log.
    REQUIRE(files.contains(dump + QStringLiteral(".log")), "no copy of the log beside the dump");
    const QStringList index = indexLines(world);
    const QString dumpPath = QDir(world.folder.reportDir()).filePath(dump);
    // The index holds full paths, so the dump's name is joined to the report folder before the
    // lookup.
    REQUIRE(index.contains(dumpPath) && index.contains(dumpPath + QStringLiteral(".log")),
        "the index lacks the dump or its log: " + index.join(' ').toStdString());
    // The live log must not be left in place; only its copy beside the dump remains.
    REQUIRE(!QFile::exists(world.folder.logFile()), "service_log is still there");
    // This notice reaches the inbox only if it subscribed before the crash.
    REQUIRE(inbox.has(QStringLiteral("closeLauncher")), "the launcher was not told to close");
    // The stub launcher writes its record some time after the close notice, so the read is given
    // kHangBoundMs.
    const QStringList launcher = recordLines(world.folder.launcherRecord(), kHangBoundMs);
    // The first record line is the launcher's argument and the second its working folder.
    REQUIRE(launcher.value(0) == QStringLiteral("FromServices"),
        "the launcher was not started with FromServices");
    REQUIRE(launcher.value(1) == world.folder.path(), "the launcher did not start in the program folder");
    // Empty means every check passed; callers treat any other text as the failure message.
    return std::string();
}

TEST(AgentProgramTest, OfTwoStartedTogetherOneStaysAndTheOtherExitsWith1)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        AgentWorld world;
        REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
        // Holding the launcher lock keeps the agents' watchdog quiet, so only the single-instance
        // rule can end one of them.
        REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");

        ChildProcess first;
        ChildProcess second;
        REQUIRE(first.start(world.folder.agent(), world.folder.path()), "could not start the first agent");
        REQUIRE(second.start(world.folder.agent(), world.folder.path()), "could not start the second agent");
        // Polls until either agent has ended or the bound passes.
        QDeadlineTimer deadline(kHangBoundMs);
        while (first.isRunning() && second.isRunning() && !deadline.hasExpired())
            QThread::msleep(20);
        // The agent no longer running is the refused one. If both still run at the deadline,
        // second is taken as ended, and the exit check below fails on its missing status.
        ChildProcess& ended = first.isRunning() ? second : first;
        ChildProcess& staying = first.isRunning() ? first : second;
        // 0: the agent has already ended, so its status is collected at once.
        const std::optional<int> status = ended.waitForExit(0);
        REQUIRE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 1,
            "the refused agent ended with " + exitText(status));
        REQUIRE(staying.isRunning(), "no agent stayed");
        // Answering shows that the staying agent holds the bus, not merely that it has not ended
        // yet.
        REQUIRE(waitUntilAgentAnswers(), "the staying agent does not answer");
        // Checked again, so an agent that answers and then quits still fails.
        REQUIRE(staying.isRunning(), "the staying agent ended");
        return std::string();
    }));
}

// The default client-send port is taken: the bus binds another, the table holds it and calls get through.
TEST(AgentProgramTest, ATakenDefaultPortIsReplacedInTheTable)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        AgentWorld world;
        REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
        REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");

        // Listens on loopback at the default port inside the private namespace, so the agent's
        // bind of it fails.
        const int squatter = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(kDefaultClientSendPort);
        REQUIRE(squatter >= 0 && ::bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                && listen(squatter, 1) == 0,
            "could not take the default port");

        ChildProcess agent;
        REQUIRE(agent.start(world.folder.agent(), world.folder.path()), "could not start the agent");
        REQUIRE(waitUntilAgentAnswers(), "the agent does not answer on the table's port");
        // Read while the squatter still holds the default port, so the agent cannot have moved
        // back to it.
        const int bound = toolbox::Config::get()->clientSendPort();
        // Closed only after the port is read, so the default stayed taken for the whole check.
        close(squatter);
        REQUIRE(bound != kDefaultClientSendPort, "the table still holds the taken port");
        return std::string();
    }));
}

// Started from another folder (as from /tmp, where any account leaves files), the agent keeps its log in
// its program folder and leaves a log link waiting in the starting folder alone.
TEST(AgentProgramTest, ItsLogIsInTheProgramFolderWhereverItStarts)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        AgentWorld world;
        REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
        // The starting folder. Its service_log entry is a link to a victim file, as a file left by
        // another account would be.
        QTemporaryDir planted;
        const QString victim = planted.filePath(QStringLiteral("victim"));
        QFile victimFile(victim);
        // The victim's content is compared later, to show nothing was written through the link.
        REQUIRE(victimFile.open(QIODevice::WriteOnly) && victimFile.write("victim\n") == 7, "no victim file");
        victimFile.close();
        REQUIRE(
            QFile::link(victim, planted.filePath(QStringLiteral("service_log"))), "could not plant a link");
        REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");

        ChildProcess agent;
        // The agent runs with the planted folder as its working folder.
        REQUIRE(agent.start(world.folder.agent(), planted.path()), "could not start the agent");
        REQUIRE(waitUntilAgentAnswers(), "the agent does not answer");
        const QFileInfo log(world.folder.logFile());
        // The log must be a regular file in the program folder, not a link itself.
        REQUIRE(log.isFile() && !log.isSymLink(), "no log in the program folder");
        REQUIRE(victimFile.open(QIODevice::ReadOnly) && victimFile.readAll() == "victim\n",
            "the log went through the link in the starting folder");
        // QDir::System also lists broken links. Exactly the two planted names must remain: nothing
        // added and nothing removed.
        REQUIRE(QDir(planted.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                == (QStringList { QStringLiteral("service_log"), QStringLiteral("victim") }),
            "the starting folder was changed");
        return std::string();
    }));
}

// With no client program the watchdog ends the agent about 6 s after the first update check; a clean end
// removes the log and frees the lock.
TEST(AgentProgramTest, WithoutClientsTheAgentEndsCleanlyAfterOneCycle)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        AgentWorld world;
        REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());

        ChildProcess agent;
        REQUIRE(agent.start(world.folder.agent(), world.folder.path()), "could not start the agent");
        // No launcher lock is held here, so the watchdog is free to end the agent.
        const std::optional<int> status = agent.waitForExit(kHangBoundMs);
        REQUIRE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0,
            "the agent ended with " + exitText(status));
        REQUIRE(world.infoAsked, "the update check never asked the server");
        // Time since the server saw the update check. Accepting 5.5 to 20 s allows for about 6 s
        // plus a loaded machine's delay.
        const qint64 afterInfo = world.sinceInfo.elapsed();
        REQUIRE(afterInfo >= 5500 && afterInfo < 20000,
            "ended " + std::to_string(afterInfo) + " ms after the update check, not about 6 s");
        REQUIRE(!QFile::exists(world.folder.logFile()), "service_log is still there");
        // A clean end releases the lock, so no agent counts as running.
        REQUIRE(!toolbox::process::hasServiceRunning(), "the agent's lock is still held");
        return std::string();
    }));
}

// Calls keep coming while the agent, left without clients, ends (as when a main program is started again
// just after its last one was killed). The ending agent answers each call it takes; a call made after it let
// go of its port waits for the next agent, started once the lock is free as the main program's guardian
// does. No call waits out its whole time-out.
TEST(AgentProgramTest, CallsMadeWhileTheAgentEndsAreAnsweredByItOrTheNextOne)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        AgentWorld world;
        REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());

        ChildProcess ending;
        REQUIRE(ending.start(world.folder.agent(), world.folder.path()), "could not start the agent");
        REQUIRE(waitUntilAgentAnswers(), "the agent does not answer");

        // Read once while the first agent runs; the callers keep using this port for the next
        // agent too.
        const int port = toolbox::Config::get()->clientSendPort();
        // Any non-empty reply counts as answered, so an operation the agent does not know is
        // enough.
        const std::string request
            = toolbox::ipc_define::RequestMsg(QStringLiteral("noSuchOperation")).toStdString();
        std::atomic<bool> callersDone { false };
        std::atomic<int> answered { 0 };
        std::atomic<int> unanswered { 0 };
        std::vector<std::thread> callers;
        // Three callers keep calls in flight through the agent's end, so some land just as it lets
        // go of its port.
        for (int i = 0; i < 3; ++i) {
            callers.emplace_back([&] {
                while (!callersDone) {
                    const std::optional<std::string> reply = callAgent(port, request);
                    // A missing or empty reply counts as unanswered; callAgent's time-out decides
                    // when a call gives up.
                    ++(reply && !reply->empty() ? answered : unanswered);
                }
            });
        }
        // No launcher lock is held, so this agent ends on its own once its watchdog finds no
        // clients.
        const std::optional<int> status = ending.waitForExit(kHangBoundMs);
        ChildProcess next;
        // The next agent starts only after the old one exited and its lock is free. The && chain
        // skips the start otherwise.
        const bool nextStarted = status && !toolbox::process::hasServiceRunning()
            && next.start(world.folder.agent(), world.folder.path());
        // 100 answers beyond this count, within the bound, show that the next agent is answering.
        const int answeredBefore = answered;
        QDeadlineTimer nextBound(kHangBoundMs);
        while (nextStarted && answered < answeredBefore + 100 && !nextBound.hasExpired())
            QThread::msleep(20);
        // Callers stop only once the next agent answers or the bound passes, so a call made in the
        // gap is counted too.
        callersDone = true;
        for (std::thread& caller : callers)
            caller.join();

        // All checks come after the joins: a std::thread destroyed while still joinable would end
        // the process.
        REQUIRE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0,
            "the agent ended with " + exitText(status));
        REQUIRE(nextStarted, "the next agent could not start");
        REQUIRE(unanswered == 0,
            std::to_string(unanswered) + " of " + std::to_string(answered + unanswered)
                + " calls went unanswered for their whole time-out");
        REQUIRE(answered >= answeredBefore + 100,
            "the next agent does not answer: " + std::to_string(answered - answeredBefore) + " answers");
        return std::string();
    }));
}

// A crash of the main thread: dump and log copy recorded, the clients told to close, the launcher started
// about 3 s later; the next agent uploads both before it answers anything, and deletes them once accepted.
TEST(AgentProgramTest, ACrashLeavesAReportAndRestartsTheLauncher)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        AgentWorld world;
        REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
        // The held launcher lock keeps the watchdog quiet, so the agent is still alive when it is
        // crashed.
        REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");

        ChildProcess agent;
        REQUIRE(agent.start(world.folder.agent(), world.folder.path()), "could not start the agent");
        REQUIRE(waitUntilAgentAnswers(), "the agent does not answer");
        LauncherInbox inbox;
        // Subscribed only after the agent answers, so the bus it connects to is up.
        REQUIRE(inbox.start(), "could not subscribe as the launcher");
        QThread::msleep(500); // the subscription reaches the broker
        // Nothing is in the report folder at the first start, so nothing may be uploaded yet.
        REQUIRE(world.uploads.empty(), "uploaded at the first start");
        const std::string crashed = crashAndCheck(world, agent, kHangBoundMs, inbox);
        REQUIRE(crashed.empty(), crashed);
        // The record's modification time counts as the launch time. A record at 10 000 ms and a
        // first notice at 7 200 ms give 2 800 ms, which clears the 2 500 ms floor.
        const qint64 launchAfter = QFileInfo(world.folder.launcherRecord()).lastModified().toMSecsSinceEpoch()
            - inbox.firstArrivalMs();
        REQUIRE(launchAfter >= 2500,
            "the launcher started " + std::to_string(launchAfter) + " ms after the close request");
        // The crashed agent uploads nothing itself; only the next one may.
        REQUIRE(world.uploads.empty(), "uploaded before the next start");

        ChildProcess next;
        REQUIRE(next.start(world.folder.agent(), world.folder.path()), "could not start the next agent");
        // The uploads are inspected right after the first answer, so any upload found happened
        // before that answer.
        REQUIRE(waitUntilAgentAnswers(), "the next agent does not answer");
        {
            // The loopback server fills uploads from its own thread, hence its mutex.
            std::lock_guard<std::mutex> lock(world.uploadMutex);
            // Exactly one upload: the dump and its log travel in one zip.
            REQUIRE(world.uploads.size() == 1, "expected one upload before the first answer");
            const QByteArray& zip = world.uploads.front();
            REQUIRE(zip.contains("KV_LOCAL_SERVICE_NAME__") && zip.contains(".dmp.log"),
                "the upload lacks the dump or its log");
        }
        // Checked without waiting: the files must already be gone once the next agent answers.
        for (const QString& name : reportFiles(world))
            REQUIRE(!name.endsWith(QStringLiteral(".dmp")) && !name.endsWith(QStringLiteral(".dmp.log")),
                "still in report/ after the upload: " + name.toStdString());
        return std::string();
    }));
}

// A main program that never ends keeps the close requests going for their whole bound; the crash still
// ends within its own.
TEST(AgentProgramTest, ACrashEndsWithinItsBoundWhileAMainProgramNeverCloses)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        AgentWorld world;
        REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
        REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");
        // Holding the main program's lock makes the agent see a main program that never closes, so
        // its close requests run for their whole bound.
        REQUIRE(toolbox::process::createKivraAppMutex(), "could not hold the main program's lock");

        ChildProcess agent;
        REQUIRE(agent.start(world.folder.agent(), world.folder.path()), "could not start the agent");
        REQUIRE(waitUntilAgentAnswers(), "the agent does not answer");
        LauncherInbox inbox;
        REQUIRE(inbox.start(), "could not subscribe as the launcher");
        QThread::msleep(500);
        // Started before the signal, so the measured time covers the crash handling and every
        // check in crashAndCheck.
        QElapsedTimer sinceCrash;
        sinceCrash.start();
        const std::string crashed = crashAndCheck(world, agent, kHangBoundMs, inbox);
        REQUIRE(crashed.empty(), crashed);
        // The crash must end within kHangBoundMs even while the close requests are still being
        // sent.
        REQUIRE(sinceCrash.elapsed() < kHangBoundMs,
            "the crash took " + std::to_string(sinceCrash.elapsed()) + " ms");
        return std::string();
    }));
}

} // namespace
