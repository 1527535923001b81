// The agent guardian against a fake agent on the real bus.
#include "support/program_run.h"
#include "app_global/app_global.h"

#include <postway/postway.h>
#include <testsupport/fake_agent.h>
#include <toolbox/config.h>
#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <zmq.hpp>

namespace {

constexpr int kOwnId = 7;

using kivra_test::busContext;

TEST(ServiceGuardianTest, HeartbeatsCarryTheOwnIdAndStoppingIsQuick)
{
    busContext();
    testsupport::FakeAgent agent;
    ASSERT_TRUE(agent.start());
    agent.setDefaultResponder([](const testsupport::FakeAgent::Request&) { return std::string(); });
    toolbox::Config::get()->setClientSendPort(agent.clientSendPort());
    app_global::setProfileID(kOwnId);
    // The guardian sends heartbeats only while an agent holds its lock.
    ASSERT_TRUE(toolbox::process::createServiceMutex());

    QElapsedTimer started;
    started.start();
    app_global::startServiceGuardian();
    app_global::startServiceGuardian();
    while (agent.requests(QStringLiteral("heartBeat")).empty() && started.elapsed() < 4500) {
        QThread::msleep(20);
    }
    const auto first = agent.requests(QStringLiteral("heartBeat"));
    ASSERT_EQ(first.size(), 1u);
    // About a second after the start, well before a whole period.
    EXPECT_GE(started.elapsed(), 900);
    EXPECT_LT(started.elapsed(), 5000);
    ASSERT_EQ(first[0].parameters.size(), 1);
    EXPECT_EQ(first[0].parameters.at(0).toVariant().toInt(), kOwnId);

    // The next one comes 5 s after the first, not sooner.
    QThread::msleep(3500);
    EXPECT_EQ(agent.requests(QStringLiteral("heartBeat")).size(), 1u);
    while (agent.requests(QStringLiteral("heartBeat")).size() < 2 && started.elapsed() < 15000) {
        QThread::msleep(20);
    }
    EXPECT_EQ(agent.requests(QStringLiteral("heartBeat")).size(), 2u);

    QElapsedTimer stopping;
    stopping.start();
    app_global::stopServiceGuardian();
    // bench_guardian_stop measures the stop; here it only must not sleep out the 5 s period.
    EXPECT_LT(stopping.elapsed(), 2500);
    toolbox::process::releaseServiceMutex();
}

} // namespace
