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
#include <QFile>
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

// What a launcher run shows: the TCP ports it and its engine processes listen on, and its warnings that a
// request for the remote-debugging endpoint was dropped.
struct RunListeners
{
    QList<int> listening;
    int droppedDebuggingWarnings = 0;
};

int droppedDebuggingWarnings(const QString& log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(file.readAll()).count(QStringLiteral("remote debugging dropped from"));
}

// Runs a launcher until its window is asked for and the engine has had time to open whatever it opens,
// notes what it listens on and the warnings it logged (waiting, bounded, for as many as expected), then
// closes it.
std::string runAndListListeners(AgentSide& side, const ProgramFolder& folder, const QStringList& arguments,
    const QProcessEnvironment& variables, int expectedWarnings, RunListeners& seen)
{
    side.agent().clearRequests();
    const QString log = folder.filePath(QStringLiteral("launcher_log"));
    QFile::remove(log);
    QProcess launcher;
    startLauncher(launcher, folder, arguments, QStringLiteral("offscreen"), QString(), variables);
    Failures failures;
    failures.check(
        side.waitForRequest(QStringLiteral("getProfileList"), kHangBoundMs), "no profile list asked");
    QThread::msleep(3000);
    seen.listening = testsupport::listeningTcpPorts(static_cast<pid_t>(launcher.processId()));
    waitFor([&] { return droppedDebuggingWarnings(log) >= expectedWarnings; }, 30000);
    seen.droppedDebuggingWarnings = droppedDebuggingWarnings(log);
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
// loopback: "-d" gives the developer tools in a window of the launcher, never a port; and an
// environment or a command line that asks the engine for the port or its pipe gets neither, with a
// warning.
TEST(LauncherStartupTest, ListensOnNoPortWhateverTheSwitchOrTheEnvironmentAsks)
{
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([]() -> std::string {
        AgentSide side;
        if (const std::string failure = side.start({}); !failure.empty())
            return failure;
        ProgramFolder folder;
        struct Run
        {
            QStringList arguments;
            const char* variable; // nullptr: the environment asks for nothing
            const char* value;
        };
        const Run runs[] = {
            { { QStringLiteral("-d") }, nullptr, nullptr },
            { {}, nullptr, nullptr },
            { {}, "QTWEBENGINE_REMOTE_DEBUGGING", "9222" },
            { {}, "QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --remote-debugging-port=9222" },
            { {}, "QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --remote-debugging-port 9222" },
            { {}, "QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --remote-debugging-pipe" },
            // The engine trims tabs and line breaks off each word before it looks for a switch.
            { {}, "QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu \t--remote-debugging-port=9222" },
            { {}, "QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu \r\n--remote-debugging-port=9222\n" },
            { { QStringLiteral("--remote-debugging-port=9222") }, nullptr, nullptr },
            { { QStringLiteral("\t--remote-debugging-pipe") }, nullptr, nullptr },
        };
        Failures failures;
        for (const Run& run : runs) {
            QProcessEnvironment variables;
            std::string name = "run" + (QStringList { QString() } + run.arguments).join(' ').toStdString();
            if (run.variable) {
                variables.insert(QString::fromLatin1(run.variable), QString::fromLatin1(run.value));
                name += std::string(" with ") + run.variable + '=' + run.value;
            }
            // One for the variable, one for the command line: "-d" is the launcher's own switch.
            const bool asked = run.variable != nullptr
                || (!run.arguments.isEmpty() && run.arguments.front() != QLatin1String("-d"));
            const int warnings = asked ? 1 : 0;
            RunListeners seen;
            failures.check(
                runAndListListeners(side, folder, run.arguments, variables, warnings, seen).empty(), name);
            failures.check(seen.listening.isEmpty(), name + " listens on" + portsText(seen.listening));
            failures.check(seen.droppedDebuggingWarnings == warnings,
                name + " warned " + std::to_string(seen.droppedDebuggingWarnings) + " times");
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
