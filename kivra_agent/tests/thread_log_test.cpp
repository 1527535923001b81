// The agent's threads log their steps as every "function" entry of the agent does: the function's
// qualified name after "name:\t", its arguments after "\narguments:\t".
#include "support/agent_test_support.h"

#include "ipc_thread/ipc_thread.h"
#include "server_thread/server_thread.h"
#include "startup/run_environment.h"
#include "work_thread/work_thread_manager.h"

#include <hostos/print/print_warnings.h>
#include <postway/postway.h>

#include <gtest/gtest.h>

#include <functional>

using namespace kivra_agent;

namespace {

TEST(ThreadLogTest, ThreadStepsLogTheirNameAndArguments)
{
    WorkThreadManager manager;
    IPCThread ipc;
    ServerThread::Environment environment;
    environment.updateCheck = [] {};
    environment.clientsRunning = [] { return false; };
    environment.quit = [] {};
    environment.cycleCounter = std::make_shared<std::atomic<int>>(0);
    environment.waitSlices = 0;
    ServerThread server(environment);
    // A run ends at its first watchdog step, which finds no client.
    ServerThread* running = nullptr;
    environment.quit = [&running] { running->stop(); };
    ServerThread serverRun(environment);
    running = &serverRun;

    struct Case
    {
        const char* name;
        std::function<void()> step;
        QString arguments; // as they follow "\narguments:\t"
    };
    const Case cases[] = {
        { "kivra_agent::WorkThreadManager::start", [&] { manager.start(); }, QStringLiteral("\t0") },
        { "kivra_agent::WorkThreadManager::stop", [&] { manager.stop(); }, QString() },
        // Without a bus context the server cannot start: run() returns at once.
        { "kivra_agent::IPCThread::startThriftServer",
            [&] {
                PostwayNameSpace::Postway::Init(nullptr);
                ipc.run();
            },
            QString() },
        { "kivra_agent::IPCThread::stop", [&] { ipc.stop(); }, QString() },
        { "kivra_agent::ServerThread::checkUpdate", [&] { server.checkUpdate(); }, QString() },
        { "kivra_agent::ServerThread::hasClientRunning", [&] { server.hasClientRunning(); }, QString() },
        { "kivra_agent::ServerThread::run", [&] { serverRun.run(); }, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        agent_test::LogCapture log;
        c.step();
        const QString named = QStringLiteral("\nname:\t\t") + QLatin1String(c.name) + QLatin1Char('\t');
        QString entry;
        for (const QString& candidate : log.entries()) {
            if (candidate.contains(named))
                entry = candidate;
        }
        ASSERT_FALSE(entry.isEmpty()) << log.all().toStdString();
        EXPECT_EQ(agent_test::LogCapture::typeOf(entry), QStringLiteral("function"));
        EXPECT_TRUE(
            entry.contains(named + QStringLiteral("\narguments:\t") + c.arguments + QLatin1Char('\n')))
            << entry.toStdString();
    }
}

// The print paths' warnings that a receipt answered not printed may print all the same are kept in the
// agent's log as warnings, besides the standard error.
TEST(ThreadLogTest, PrintWarningsAreLogged)
{
    agent_test::LogCapture log;
    logPrintWarnings();
    const QString warning = QStringLiteral(
        "print job 7 on Kitchen could not be canceled yet: the agent cancels it as soon as CUPS answers "
        "again, at the latest at its next start, and the receipt may print until then");
    hostos::print::printWarning(warning);
    hostos::print::setPrintWarningSink(nullptr);

    QStringList logged;
    for (const QString& entry : log.entries()) {
        if (entry.contains(warning))
            logged << entry;
    }
    ASSERT_EQ(logged.size(), 1) << log.all().toStdString();
    EXPECT_EQ(agent_test::LogCapture::typeOf(logged[0]), QStringLiteral("warning"));
}

} // namespace
