#include "support/agent_test_support.h"

#include "server_thread/server_thread.h"

#include <testsupport/hang_bound.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kivra_agent;

namespace {

using testsupport::kHangBoundMs;

ServerThread::Environment counting(
    std::atomic<int>& updates, std::atomic<int>& clientChecks, bool clientsRunning)
{
    ServerThread::Environment env;
    env.updateCheck = [&updates] { ++updates; };
    env.clientsRunning = [&clientChecks, clientsRunning] {
        ++clientChecks;
        return clientsRunning;
    };
    env.quit = [] {};
    env.cycleCounter = std::make_shared<std::atomic<int>>(0);
    return env;
}

TEST(ServerThreadTest, UpdateChecksRunOnTheFirstCallAndEvery600thAfter)
{
    std::atomic<int> updates { 0 };
    std::atomic<int> clientChecks { 0 };
    ServerThread thread(counting(updates, clientChecks, true));
    QList<int> ranOnCall;
    for (int call = 1; call <= 1300; ++call) {
        if (thread.checkUpdate())
            ranOnCall << call;
    }
    EXPECT_EQ(ranOnCall, (QList<int> { 1, 601, 1201 }));
    EXPECT_EQ(updates.load(), 3);
}

// A stop during the wait ends it at the next slice; the client check still runs once before run()
// returns, so that the last client's "appExiting" ends the agent at once. The wait here is longer than
// the tests' hang bound, so a stop that slept it out fails however busy the machine is.
TEST(ServerThreadTest, AStopCutsTheWaitAndTheClientCheckStillRuns)
{
    std::atomic<int> updates { 0 };
    std::atomic<int> clientChecks { 0 };
    ServerThread::Environment env = counting(updates, clientChecks, true);
    env.waitSlices = 2 * kHangBoundMs / WorkThreadIF::kSleepSliceMs;
    ServerThread thread(env);
    std::atomic<bool> returned { false };
    std::thread worker([&] {
        thread.run();
        returned = true;
    });
    QDeadlineTimer started(kHangBoundMs);
    while (updates == 0 && !started.hasExpired())
        QThread::msleep(5);
    ASSERT_EQ(updates.load(), 1);
    QElapsedTimer sinceStop;
    sinceStop.start();
    thread.stop();
    worker.join();
    EXPECT_LT(sinceStop.elapsed(), kHangBoundMs);
    EXPECT_EQ(clientChecks.load(), 1);
    EXPECT_EQ(updates.load(), 1);
}

// With no client program left the watchdog ends the GUI thread's event loop from the worker's thread.
TEST(ServerThreadTest, NoClientQuitsTheApplication)
{
    QApplication* app = agent_test::guiApplication();
    ASSERT_NE(app, nullptr);
    std::atomic<int> clientChecks { 0 };
    ServerThread::Environment env;
    env.updateCheck = [] {};
    env.clientsRunning = [&clientChecks] {
        ++clientChecks;
        return false;
    };
    env.cycleCounter = std::make_shared<std::atomic<int>>(0);
    env.waitSlices = 1;
    ServerThread thread(env);
    std::thread worker([&] { thread.run(); });

    bool timedOut = false;
    QTimer::singleShot(kHangBoundMs, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    app->exec();
    thread.stop();
    worker.join();
    EXPECT_FALSE(timedOut);
    EXPECT_GE(clientChecks.load(), 1);
}

} // namespace
