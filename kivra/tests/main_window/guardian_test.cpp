// The agent guardian against a fake agent on the real bus.
#include "app_global/app_global.h"
#include "support/program_run.h"

#include <postway/postway.h>
#include <testsupport/fake_agent.h>
#include <toolbox/config.h>
#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <mutex>
#include <vector>

#include <zmq.hpp>

namespace {

constexpr int kOwnId = 7;

using kivra_test::busContext;
using kivra_test::kHangBoundMs;
using Clock = std::chrono::steady_clock;

// When each heartbeat reached the agent.
class HeartbeatTimes
{
public:
    void note()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        times_.push_back(Clock::now());
    }
    std::vector<Clock::time_point> times()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }

private:
    std::mutex mutex_;
    std::vector<Clock::time_point> times_;
};

bool waitForHeartbeats(HeartbeatTimes& heartbeats, std::size_t count)
{
    const auto bound = Clock::now() + std::chrono::milliseconds(kHangBoundMs);
    while (heartbeats.times().size() < count && Clock::now() < bound)
        QThread::msleep(20);
    return heartbeats.times().size() >= count;
}

TEST(ServiceGuardianTest, HeartbeatsCarryTheOwnIdAndAStopEnds)
{
    busContext();
    HeartbeatTimes heartbeats;
    testsupport::FakeAgent agent;
    ASSERT_TRUE(agent.start());
    agent.setDefaultResponder([&heartbeats](const testsupport::FakeAgent::Request& request) {
        if (request.method == QStringLiteral("heartBeat"))
            heartbeats.note();
        return std::string();
    });
    toolbox::Config::get()->setClientSendPort(agent.clientSendPort());
    app_global::setProfileID(kOwnId);
    // The guardian sends heartbeats only while an agent holds its lock.
    ASSERT_TRUE(toolbox::process::createServiceMutex());

    const Clock::time_point started = Clock::now();
    app_global::startServiceGuardian();
    app_global::startServiceGuardian();
    ASSERT_TRUE(waitForHeartbeats(heartbeats, 1));
    const auto first = agent.requests(QStringLiteral("heartBeat"));
    ASSERT_GE(first.size(), 1u);
    ASSERT_EQ(first[0].parameters.size(), 1);
    EXPECT_EQ(first[0].parameters.at(0).toVariant().toInt(), kOwnId);

    // About a second after the start, well before a whole period; the next one a whole period (5 s) after
    // the first, not sooner, and so not from a second guardian. The guardian's sleeps only lengthen on a
    // busy machine, so the gaps are compared with each other and with what the guardian sleeps at the
    // least, less what the bus may delay one heartbeat more than the other.
    ASSERT_TRUE(waitForHeartbeats(heartbeats, 2));
    const std::vector<Clock::time_point> times = heartbeats.times();
    const auto toFirst = times[0] - started;
    const auto toSecond = times[1] - times[0];
    EXPECT_GE(toFirst, std::chrono::milliseconds(900));
    EXPECT_GE(toSecond, std::chrono::milliseconds(4000));
    EXPECT_LT(toFirst, toSecond);

    const Clock::time_point stopping = Clock::now();
    app_global::stopServiceGuardian();
    // bench_guardian_stop measures the stop; here it only must end.
    EXPECT_LT(Clock::now() - stopping, std::chrono::milliseconds(kHangBoundMs));
    toolbox::process::releaseServiceMutex();
}

} // namespace
