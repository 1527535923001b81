// The launcher's start-up against a fake agent on the real bus, in a private network namespace whose
// only way out is a veth pair without a default route: the machine counts as connected, and nothing
// leaves it. Skipped where namespaces cannot be made.
#include "program/launcher_program.h"

#include <testsupport/private_network.h>
#include <testsupport/tcp_listeners.h>
#include <toolbox/process.h>
#include <toolbox/utility_structs/profile_info.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>

#include <csignal>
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
        const LauncherRun run = runLauncher(folder, {}, kHangBoundMs);
        Failures failures;
        failures.check(run.finished, "the launcher did not end");
        failures.check(run.exitCode == 255, "exit code " + std::to_string(run.exitCode));
        const auto launched = side.agent().requests(QStringLiteral("launchApp"));
        failures.check(launched.size() == 1 && launched[0].parameters == QJsonArray { 4 },
            "launchApp(4) not asked once");
        // Its terminal stays as quiet as after a run with a window: no debug line on the way out.
        failures.check(!run.terminal.contains(" debug: "), "on the terminal: " + run.terminal.toStdString());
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
        failures.check(
            side.waitForRequest(QStringLiteral("getProfileList"), kHangBoundMs), "no profile list asked");
        failures.check(toolbox::process::hasLauncherRunning(), "the launcher holds no mutex");
        // The subscriber joins a moment after the window shows; a notice before that is lost.
        QElapsedTimer timer;
        timer.start();
        while (launcher.state() != QProcess::NotRunning && timer.elapsed() < kHangBoundMs) {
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
        failures.check(
            waitFor(addProfilePageShown, kHangBoundMs), "the add-profile window never showed its page");
        failures.check(side.closeLauncher(launcher), "the launcher did not end with 0");
        return failures.text();
    }));
}

// Runs a launcher until its window is asked for and the engine has had time to open whatever it opens,
// notes the TCP ports the launcher and its engine processes listen on, then closes it.
std::string runAndListListeners(
    AgentSide& side, const ProgramFolder& folder, const QStringList& arguments, QList<int>& listening)
{
    side.agent().clearRequests();
    QProcess launcher;
    startLauncher(launcher, folder, arguments);
    Failures failures;
    failures.check(
        side.waitForRequest(QStringLiteral("getProfileList"), kHangBoundMs), "no profile list asked");
    QThread::msleep(3000);
    listening = testsupport::listeningTcpPorts(static_cast<pid_t>(launcher.processId()));
    failures.check(side.closeLauncher(launcher), "the launcher did not end with 0");
    return failures.text();
}

std::string portsText(const QList<int>& ports)
{
    std::string text;
    for (const int port : ports)
        text += ' ' + std::to_string(port);
    return text;
}

// The engine's remote-debugging port asks nobody who they are, and every local account reaches
// loopback: "-d" gives the developer tools in a window of the launcher, never a port.
TEST(LauncherStartupTest, DebugModeListensOnNoPort)
{
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([]() -> std::string {
        AgentSide side;
        if (const std::string failure = side.start({}); !failure.empty())
            return failure;
        ProgramFolder folder;
        Failures failures;
        for (const QStringList& arguments : { QStringList { QStringLiteral("-d") }, QStringList {} }) {
            QList<int> listening;
            failures.check(runAndListListeners(side, folder, arguments, listening).empty(),
                "run " + arguments.join(' ').toStdString());
            failures.check(listening.isEmpty(),
                "run " + arguments.join(' ').toStdString() + " listens on" + portsText(listening));
        }
        failures.check(
            folder.markers().isEmpty(), "markers left: " + folder.markers().join(' ').toStdString());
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
        failures.check(
            side.waitForRequest(QStringLiteral("getProfileList"), kHangBoundMs), "no profile list asked");
        ::kill(static_cast<pid_t>(launcher.processId()), SIGSEGV);
        failures.check(launcher.waitForFinished(kHangBoundMs), "the launcher did not end");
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
