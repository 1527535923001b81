// The real Kivra in a temporary program folder beside the agent stand-in ("kivra_agent"): the guardian
// starts the agent when none runs, keeps it informed and starts it again after it was killed.
#include "agent_stub_record.h"
#include "support/program_run.h"

#include <postway/postway.h>
#include <postway/sender.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <zmq.hpp>

namespace {

// The profile given to Kivra as "--profile=7" in startKivra; each heartbeat the agent records must
// carry it as its only parameter.
constexpr int kProfile = 7;

using kivra_test::busContext;
using kivra_test::kHangBoundMs;
using kivra_test::waitFor;

class GuardianProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/Kivra"), folder_.filePath(QStringLiteral("Kivra"))));
        // The copy is named "kivra_agent", the name the guardian starts; record() reads what it
        // wrote from "agent_record" in the same folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/kivra_test_agent_stub"), stub()));
        // Sets up the bus library once for this process before ports are reserved or any sender is
        // made.
        busContext();
        ASSERT_TRUE(agent_stub::reserveBusPorts());
        ASSERT_FALSE(toolbox::process::hasServiceRunning());
    }

    void TearDown() override
    {
        if (kivra_.state() != QProcess::NotRunning) {
            kivra_.kill();
            kivra_.waitForFinished(10000);
        }
        // Every start the record lists is killed, including an agent that is already dead after
        // the restart test.
        for (pid_t pid : agentPids())
            agent_stub::killStub(pid, stub());
    }

    QString stub() const { return folder_.filePath(QStringLiteral("kivra_agent")); }

    void startKivra() { kivra_test::startKivra(kivra_, folder_.path(), { QStringLiteral("--profile=7") }); }

    std::vector<agent_stub::Event> record() const
    {
        return agent_stub::readRecord(folder_.filePath(QStringLiteral("agent_record")));
    }
    std::vector<pid_t> agentPids() const { return agent_stub::startedPids(record()); }
    // As the tests use it, start 1 is the first agent and start 2 the one the guardian started
    // after the kill.
    std::vector<agent_stub::Event> callsToStart(int start, const QString& method) const
    {
        return agent_stub::callsToStart(record(), start, method);
    }

    QString logText() const
    {
        // The log's name carries the profile number; while it does not exist an empty string comes
        // back, so waitFor keeps polling.
        QFile log(folder_.filePath(QStringLiteral("kivra_log_7")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QTemporaryDir folder_;
    QProcess kivra_;
};

TEST_F(GuardianProgramTest, StartsTheAgentThenSendsHeartbeatsOfItsProfileThatTheLogLeavesOut)
{
    startKivra();
    ASSERT_TRUE(waitFor([&] { return agentPids().size() == 1; }, kHangBoundMs));
    EXPECT_TRUE(toolbox::process::hasServiceRunning());

    // Two heartbeats show they repeat rather than only come once at start-up.
    ASSERT_TRUE(
        waitFor([&] { return callsToStart(1, QStringLiteral("heartBeat")).size() >= 2; }, kHangBoundMs));
    for (const agent_stub::Event& heartbeat : callsToStart(1, QStringLiteral("heartBeat")))
        EXPECT_EQ(heartbeat.parameters, QJsonArray { kProfile });
    // One agent while it runs: the guardian sends heartbeats rather than starting another.
    EXPECT_EQ(agentPids().size(), 1u);

    // The log does show the program's other calls.
    EXPECT_FALSE(callsToStart(1, QStringLiteral("getWindowInfo")).empty());
    // Waiting until the log shows a call proves it is being written, so the missing heartBeat
    // below is not just an empty log.
    ASSERT_TRUE(waitFor([&] { return logText().contains(QLatin1String("getWindowInfo")); }, kHangBoundMs));
    EXPECT_FALSE(logText().contains(QLatin1String("heartBeat")));
    EXPECT_EQ(kivra_.state(), QProcess::Running);
}

TEST_F(GuardianProgramTest, AnAgentKilledIsStartedAgainAndThenGetsCallsAndTopicsAgain)
{
    startKivra();
    // A heartbeat shows the first agent is up and known to the guardian before it is killed.
    ASSERT_TRUE(waitFor([&] { return !callsToStart(1, QStringLiteral("heartBeat")).empty(); }, kHangBoundMs));
    const pid_t first = agentPids().front();
    agent_stub::killStub(first, stub());
    // The restart adds a second pid to the record.
    ASSERT_TRUE(waitFor([&] { return agentPids().size() == 2; }, kHangBoundMs));
    EXPECT_NE(agentPids().back(), first);

    ASSERT_TRUE(waitFor([&] { return !callsToStart(2, QStringLiteral("heartBeat")).empty(); }, kHangBoundMs));
    EXPECT_EQ(callsToStart(2, QStringLiteral("heartBeat")).front().parameters, QJsonArray { kProfile });

    // The subscription reconnects to the new agent's ports (the same ones) by itself; until it has, a
    // topic is lost, so it is repeated until the program acts on it.
    const toolbox::ipc_define::PublishMsg close(QStringLiteral("closeApp"));
    QElapsedTimer timer;
    timer.start();
    // closeApp is sent again every round, each time on a fresh sender, with up to 500 ms for Kivra
    // to exit; the loop ends on exit or after kHangBoundMs.
    while (kivra_.state() == QProcess::Running && timer.elapsed() < kHangBoundMs) {
        PostwayNameSpace::Sender sender(
            &busContext(), ZMQ_PUSH, toolbox::Config::get()->serverSendPort(), L"guardian test");
        // The first part is the profile "7", the second the closeApp message text.
        sender.SendMsg({ "7", close.toStdString() }, 1000, {});
        kivra_.waitForFinished(500);
    }
    // If the loop stopped at the time bound, Kivra gets one more wait before the test gives up.
    ASSERT_TRUE(kivra_.state() == QProcess::NotRunning || kivra_.waitForFinished(kHangBoundMs));
    EXPECT_EQ(kivra_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kivra_.exitCode(), 0);
    // Exactly one of each shows the shutdown went through the new agent.
    EXPECT_EQ(callsToStart(2, QStringLiteral("setWindowInfo")).size(), 1u);
    EXPECT_EQ(callsToStart(2, QStringLiteral("appExiting")).size(), 1u);
    // No third agent was started while Kivra shut down.
    EXPECT_EQ(agentPids().size(), 2u);
}

} // namespace
