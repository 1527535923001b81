// The launcher's start-up against a fake agent on the real bus, in a private network namespace whose
// only way out is a veth pair without a default route: the machine counts as connected, and nothing
// leaves it. Skipped where namespaces cannot be made.
#include "program/launcher_program.h"

#include <postway/postway.h>
#include <postway/sender.h>
#include <testsupport/fake_agent.h>
#include <testsupport/private_network.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/process.h>
#include <toolbox/utility_structs/profile_info.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>

#include <zmq.hpp>

#include <functional>
#include <memory>
#include <sstream>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using namespace launcher_program;
using toolbox::utility_structs::ProfileInfo;

// The agent's side as the launcher meets it: the fake agent named by the port table, its mutex held, the
// launcher's settings and a fixture page scripted.
class AgentSide
{
public:
    std::string start(const QList<ProfileInfo>& profiles)
    {
        if (const std::string failure = testsupport::bringUpIsolatedNetwork(); !failure.empty())
            return failure;
        PostwayNameSpace::Postway::Init(&context_);
        if (!agent_.start())
            return "the fake agent did not start";
        auto* config = toolbox::Config::get();
        config->setClientSendPort(agent_.clientSendPort());
        config->setClientRecvPort(agent_.clientRecvPort());
        config->setServerSendPort(agent_.serverSendPort());
        config->setServerRecvPort(agent_.serverRecvPort());
        if (!toolbox::process::createServiceMutex())
            return "the agent's mutex is taken";
        QJsonArray results;
        for (const ProfileInfo& profile : profiles)
            results.append(profile.toJson());
        agent_.setReply(QStringLiteral("getProfileList"), true, results);
        agent_.setReply(QStringLiteral("launchApp"), true, QJsonArray { true });
        agent_.setReply(QStringLiteral("getDir"), true, QJsonArray { "" });
        agent_.setReply(QStringLiteral("getUserAgent"), true, QJsonArray { "Kivra/4.2.3 test" });
        agent_.setReply(QStringLiteral("getBinaryResource"), true,
            QJsonArray { QString::fromLatin1(QByteArray("<!doctype html><p>launcher</p>").toBase64()) });
        return std::string();
    }

    // Publishes a notice for the launcher.
    bool notify(const QString& topic)
    {
        PostwayNameSpace::Sender sender(&context_, ZMQ_PUSH, agent_.serverSendPort(), L"test");
        return sender.SendMsg(
            { "KV_LAUNCHER_NAME", toolbox::ipc_define::PublishMsg(topic).toStdString() }, 1000, {});
    }

    // Waits (bounded) until the launcher asked for the operation.
    bool waitForRequest(const QString& method, int boundMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (agent_.requests(method).empty()) {
            if (timer.elapsed() > boundMs)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    testsupport::FakeAgent& agent() { return agent_; }

private:
    zmq::context_t context_;
    testsupport::FakeAgent agent_;
};

// Collects what failed in the namespace's child.
class Failures
{
public:
    void check(bool condition, const std::string& what)
    {
        if (!condition)
            text_ << what << "; ";
    }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
};

TEST(LauncherStartupTest, OneIdleProfileIsLaunchedWithoutAWindow)
{
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([]() -> std::string {
        ProfileInfo idle;
        idle.id = 4;
        AgentSide side;
        if (const std::string failure = side.start({ idle }); !failure.empty())
            return failure;
        ProgramFolder folder;
        const LauncherRun run = runLauncher(folder, {}, 60000);
        Failures failures;
        failures.check(run.finished, "the launcher did not end");
        failures.check(run.exitCode == 255, "exit code " + std::to_string(run.exitCode));
        const auto launched = side.agent().requests(QStringLiteral("launchApp"));
        failures.check(launched.size() == 1 && launched[0].parameters == QJsonArray { 4 },
            "launchApp(4) not asked once");
        return failures.text();
    }));
}

struct NoticeCase
{
    const char* topic;
    int exitCode;
};

// "readyToUpdateSettings" ends the event loop with 1; "closeLauncher" closes the window, which ends it
// with 0. Either way the mutex is released.
class NoticeTest : public ::testing::TestWithParam<NoticeCase>
{
};

TEST_P(NoticeTest, EndsTheLauncherAndFreesItsMutex)
{
    const NoticeCase notice = GetParam();
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([notice]() -> std::string {
        AgentSide side;
        if (const std::string failure = side.start({}); !failure.empty())
            return failure;
        ProgramFolder folder;
        QProcess launcher;
        startLauncher(launcher, folder, {});
        Failures failures;
        failures.check(side.waitForRequest(QStringLiteral("getProfileList"), 60000), "no profile list asked");
        failures.check(toolbox::process::hasLauncherRunning(), "the launcher holds no mutex");
        // The subscriber joins a moment after the window shows; a notice before that is lost.
        QElapsedTimer timer;
        timer.start();
        while (launcher.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
            side.notify(QString::fromLatin1(notice.topic));
            launcher.waitForFinished(500);
        }
        failures.check(launcher.state() == QProcess::NotRunning, "the launcher did not end");
        failures.check(
            launcher.exitCode() == notice.exitCode, "exit code " + std::to_string(launcher.exitCode()));
        failures.check(!toolbox::process::hasLauncherRunning(), "the launcher's mutex is still held");
        if (launcher.state() != QProcess::NotRunning) {
            launcher.kill();
            launcher.waitForFinished(5000);
        }
        return failures.text();
    }));
}

INSTANTIATE_TEST_SUITE_P(Topics, NoticeTest,
    ::testing::Values(NoticeCase { "readyToUpdateSettings", 1 }, NoticeCase { "closeLauncher", 0 }),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.topic); });

// True when something accepts TCP connections on 127.0.0.1:port.
bool acceptsConnections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// Runs a launcher until its window is asked for, reports whether developer tools listened meanwhile,
// then closes it.
std::string runAndProbeDevTools(
    AgentSide& side, const ProgramFolder& folder, const QStringList& arguments, bool& listened)
{
    side.agent().clearRequests();
    QProcess launcher;
    startLauncher(launcher, folder, arguments);
    Failures failures;
    failures.check(side.waitForRequest(QStringLiteral("getProfileList"), 60000), "no profile list asked");
    QElapsedTimer timer;
    timer.start();
    listened = false;
    while (!listened && timer.elapsed() < 5000) {
        listened = acceptsConnections(9090);
        QThread::msleep(100);
    }
    timer.restart();
    while (launcher.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
        side.notify(QStringLiteral("closeLauncher"));
        launcher.waitForFinished(500);
    }
    failures.check(launcher.state() == QProcess::NotRunning && launcher.exitCode() == 0,
        "the launcher did not end with 0");
    if (launcher.state() != QProcess::NotRunning) {
        launcher.kill();
        launcher.waitForFinished(5000);
    }
    return failures.text();
}

TEST(LauncherStartupTest, DebugModeServesDeveloperToolsForOneRun)
{
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([]() -> std::string {
        AgentSide side;
        if (const std::string failure = side.start({}); !failure.empty())
            return failure;
        ProgramFolder folder;
        Failures failures;
        bool listened = false;
        failures.check(
            runAndProbeDevTools(side, folder, { QStringLiteral("-d") }, listened).empty(), "debug run");
        failures.check(listened, "no developer tools on 127.0.0.1:9090 with -d");
        failures.check(
            folder.markers().isEmpty(), "markers left: " + folder.markers().join(' ').toStdString());
        failures.check(runAndProbeDevTools(side, folder, {}, listened).empty(), "plain run");
        failures.check(!listened, "developer tools without -d");
        return failures.text();
    }));
}

// The dump is prepared at start-up, so a crash of the running launcher leaves one in the report folder.
TEST(LauncherStartupTest, ACrashLeavesADump)
{
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([]() -> std::string {
        AgentSide side;
        if (const std::string failure = side.start({}); !failure.empty())
            return failure;
        ProgramFolder folder;
        QProcess launcher;
        startLauncher(launcher, folder, {});
        Failures failures;
        failures.check(side.waitForRequest(QStringLiteral("getProfileList"), 60000), "no profile list asked");
        ::kill(static_cast<pid_t>(launcher.processId()), SIGSEGV);
        failures.check(launcher.waitForFinished(20000), "the launcher did not end");
        failures.check(
            launcher.exitStatus() == QProcess::CrashExit, "the launcher did not die by its signal");
        failures.check(folder.dumps().size() == 1, "dumps: " + folder.dumps().join(' ').toStdString());
        if (launcher.state() != QProcess::NotRunning) {
            launcher.kill();
            launcher.waitForFinished(5000);
        }
        return failures.text();
    }));
}

} // namespace
