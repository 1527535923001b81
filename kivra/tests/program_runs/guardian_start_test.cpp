// This process's guardian with no agent running: before it starts the agent (the stand-in that sits
// beside this test program as "kivra_agent") it answers every print the pages still wait for, since
// the agent that took those jobs is gone.
#include "agent_stub_record.h"
#include "app_global/app_global.h"
#include "js_api/pending_js_requests.h"
#include "support/program_run.h"

#include <postway/postway.h>
#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <zmq.hpp>

namespace {

TEST(GuardianStartTest, WaitingPrintsAreAnsweredBeforeTheAgentIsStarted)
{
    int argc = 1;
    char name[] = "kivra_exits_tests";
    char* argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    zmq::context_t context(1, 1023);
    PostwayNameSpace::Postway::Init(&context);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString recordPath = folder.filePath(QStringLiteral("agent_record"));
    qputenv("KIVRA_AGENT_STUB_RECORD", QFile::encodeName(recordPath));
    ASSERT_TRUE(agent_stub::reserveBusPorts());
    ASSERT_FALSE(toolbox::process::hasServiceRunning());

    js_api::addPendingJsRequest(
        {}, 1, QString(), toolbox::JsResponseJson(QStringLiteral("kvx"), QStringLiteral("p1")));
    ASSERT_EQ(js_api::pendingJsRequestCount(), 1);
    app_global::setProfileID(7);
    app_global::startServiceGuardian();

    QElapsedTimer timer;
    timer.start();
    while (agent_stub::startedPids(agent_stub::readRecord(recordPath)).empty()
        && timer.elapsed() < kivra_test::kHangBoundMs)
        QThread::msleep(50);
    const std::vector<pid_t> started = agent_stub::startedPids(agent_stub::readRecord(recordPath));
    EXPECT_EQ(js_api::pendingJsRequestCount(), 0);
    app_global::stopServiceGuardian();
    for (pid_t pid : started)
        agent_stub::killStub(
            pid, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kivra_agent")));
    ASSERT_EQ(started.size(), 1u);
    PostwayNameSpace::Postway::Init(nullptr);
}

} // namespace
