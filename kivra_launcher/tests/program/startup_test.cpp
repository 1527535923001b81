// The launcher's start-up against a fake agent on the real bus, in a private network namespace whose
// only way out is a veth pair without a default route: the machine counts as connected, and nothing
// leaves it. Skipped where namespaces cannot be made.
#include "program/launcher_program.h"

#include <testsupport/private_network.h>
#include <toolbox/process.h>
#include <toolbox/utility_structs/profile_info.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>

#include <csignal>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using namespace launcher_program;
using toolbox::utility_structs::ProfileInfo;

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

// "closeLauncher" while the first window has opened the add-profile window: both close, and with them
// the event loop ends.
TEST(LauncherStartupTest, CloseLauncherEndsBothWindows)
{
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([]() -> std::string {
        AgentSide side;
        if (const std::string failure = side.start({}); !failure.empty())
            return failure;
        side.servePage(addressReportingPage("if (location.hash === '#/login/add?init=true')"
                                            "  __kivra__sendToBrowser__({kvx: 'k', id: '2',"
                                            "    method: 'pc.window.openAddProfileDlg', params: {}});"));
        ProgramFolder folder;
        QProcess launcher;
        startLauncher(launcher, folder, {});
        Failures failures;
        const auto addProfilePageShown = [&side] {
            for (const auto& request : side.agent().requests(QStringLiteral("getEnvVaule")))
                if (request.parameters == QJsonArray { "#/login/add" })
                    return true;
            return false;
        };
        failures.check(waitFor(addProfilePageShown, 60000), "the add-profile window never showed its page");
        failures.check(side.closeLauncher(launcher), "the launcher did not end with 0");
        return failures.text();
    }));
}

// True when something accepts TCP connections on the address (host order) and port.
bool acceptsConnections(uint32_t host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(host);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// The address of the namespace's own network card (see testsupport::bringUpIsolatedNetwork).
constexpr uint32_t kCardAddress = (10u << 24) | (9u << 16) | (9u << 8) | 1u;

// Runs a launcher until its window is asked for, reports whether developer tools listened meanwhile on
// the loopback address and on the network card, then closes it.
std::string runAndProbeDevTools(AgentSide& side, const ProgramFolder& folder, const QStringList& arguments,
    bool& listened, bool& listenedOnCard)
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
        listened = acceptsConnections(INADDR_LOOPBACK, 9090);
        QThread::msleep(100);
    }
    listenedOnCard = acceptsConnections(kCardAddress, 9090);
    failures.check(side.closeLauncher(launcher), "the launcher did not end with 0");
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
        bool listenedOnCard = false;
        failures.check(
            runAndProbeDevTools(side, folder, { QStringLiteral("-d") }, listened, listenedOnCard).empty(),
            "debug run");
        failures.check(listened, "no developer tools on 127.0.0.1:9090 with -d");
        failures.check(!listenedOnCard, "developer tools reachable from the network");
        failures.check(
            folder.markers().isEmpty(), "markers left: " + folder.markers().join(' ').toStdString());
        failures.check(runAndProbeDevTools(side, folder, {}, listened, listenedOnCard).empty(), "plain run");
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
