// What the launcher started from a terminal prints there while its page makes calls the launcher
// refuses: those are the page's matter and stay in the log file; each cause of a warning shows once.
// Against a fake agent in a private network namespace, as the start-up tests run.
#include "program/launcher_program.h"

#include <testsupport/private_network.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace launcher_program;

// Whether the launcher's engine runs without its sandbox here: as root, or where this process cannot make
// a user namespace. Tried in a forked child: a process with threads can make none.
bool engineSandboxIsOff()
{
    if (::geteuid() == 0)
        return true;
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    return child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0;
}

TEST(LauncherTerminalTest, RefusedPageCallsStayInTheLogAndEachCauseShowsOnce)
{
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([]() -> std::string {
        AgentSide side;
        if (const std::string failure = side.start({}); !failure.empty())
            return failure;
        // An argument that is no request, an operation the launcher does not have, one it refuses to
        // pages; then the page says it is done.
        side.servePage(addressReportingPage(
            "__kivra__sendToBrowser__('no request');"
            "__kivra__sendToBrowser__({kvx: 'k', id: '2', method: 'pc.no.such', params: {}});"
            "__kivra__sendToBrowser__({kvx: 'k', id: '3',"
            "  method: 'pc.system.createTagForIgnoreCertificateError', params: {}});"
            "__kivra__sendToBrowser__({kvx: 'k', id: '4', method: 'pc.config.getEnv',"
            "  params: {name: 'done'}});"));
        ProgramFolder folder;
        QProcess launcher;
        startLauncherKeepingTerminal(launcher, folder);
        Failures failures;
        const auto pageDone = [&side] {
            for (const auto& request : side.agent().requests(QStringLiteral("getEnvVaule")))
                if (request.parameters == QJsonArray { "done" })
                    return true;
            return false;
        };
        failures.check(waitFor(pageDone, kHangBoundMs), "the page never made its calls");
        failures.check(side.closeLauncher(launcher), "the launcher did not end with 0");
        const QByteArray terminal = launcher.readAllStandardError();

        QFile logFile(folder.filePath(QStringLiteral("launcher_log")));
        failures.check(logFile.open(QIODevice::ReadOnly), "no launcher_log");
        const QByteArray log = logFile.readAll();
        for (const char* refusal :
            { "argument is invalid", "js api not found [pc.no.such]", "refused: pc.system.createTag" }) {
            failures.check(log.contains(refusal), std::string("the log lacks ") + refusal);
            failures.check(!terminal.contains(refusal), std::string("on the terminal: ") + refusal);
        }
        // Run as root or without user namespaces, the engine's sandbox is off: said once, with its cause;
        // else not at all.
        const int sandboxLines = terminal.count("the web engine's sandbox is off");
        failures.check(sandboxLines == (engineSandboxIsOff() ? 1 : 0),
            "the sandbox said " + std::to_string(sandboxLines) + " times");
        if (!failures.text().empty())
            failures.check(false, "terminal:\n" + terminal.toStdString());
        return failures.text();
    }));
}

} // namespace
