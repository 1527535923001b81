// The agent guardian against a fake agent on the real bus.
#include "app_global/app_global.h"
#include "support/program_run.h"

#include <postway/postway.h>
#include <testsupport/fake_agent.h>
#include <toolbox/config.h>
#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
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

// A loopback port that takes connections and never answers. A call the guardian makes there begins with a
// connection, at the moment the guardian makes it; a call that reaches the agent arrives only after its
// handshake, which a busy machine slows down to seconds, and a heartbeat gives up after 200 ms.
class SilentPort
{
public:
    SilentPort()
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0
            && ::listen(fd_, 16) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentPort()
    {
        for (int connection : connections_)
            ::close(connection);
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    // 0 when it could not listen.
    int port() const { return port_; }
    // When the next connection came; none within the hang bound. The connections stay open: ZeroMQ would
    // dial a closed one again.
    std::optional<Clock::time_point> nextConnection()
    {
        pollfd listening { fd_, POLLIN, 0 };
        if (::poll(&listening, 1, kHangBoundMs) != 1)
            return std::nullopt;
        const Clock::time_point came = Clock::now();
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return std::nullopt;
        connections_.push_back(connection);
        return came;
    }

private:
    int fd_;
    int port_ = 0;
    std::vector<int> connections_;
};

// The guardian's period: a heartbeat every 5 s.
constexpr std::chrono::milliseconds kPeriod(5000);

long long milliseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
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
    SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    toolbox::Config::get()->setClientSendPort(silent.port());
    app_global::setProfileID(kOwnId);
    // The guardian sends heartbeats only while an agent holds its lock.
    ASSERT_TRUE(toolbox::process::createServiceMutex());

    const Clock::time_point started = Clock::now();
    app_global::startServiceGuardian();
    app_global::startServiceGuardian();
    // When the guardian looked and called, by each call's first connection: a call may dial again within
    // its 200 ms, never half a period later.
    const std::optional<Clock::time_point> firstLook = silent.nextConnection();
    ASSERT_TRUE(firstLook);
    std::optional<Clock::time_point> nextLook;
    while (!nextLook) {
        const std::optional<Clock::time_point> connection = silent.nextConnection();
        ASSERT_TRUE(connection);
        if (*connection - *firstLook >= kPeriod / 2)
            nextLook = connection;
    }
    // The first look about a second after the start, well before a whole period; the next one a whole
    // period after it. The guardian's sleeps only lengthen on a busy machine, its one second as its five:
    // the first look is compared with the guardian's own period.
    const auto toFirst = milliseconds(*firstLook - started);
    const auto period = milliseconds(*nextLook - *firstLook);
    EXPECT_GE(toFirst, 900);
    EXPECT_GE(period, 4000);
    EXPECT_LT(toFirst, period / 2);

    // At the agent: the heartbeats carry the own id, a whole period apart, not sooner, and so not from a
    // second guardian. Heartbeats that gave up on a busy machine leave longer gaps, never shorter ones.
    toolbox::Config::get()->setClientSendPort(agent.clientSendPort());
    ASSERT_TRUE(waitForHeartbeats(heartbeats, 2));
    const auto received = agent.requests(QStringLiteral("heartBeat"));
    ASSERT_GE(received.size(), 2u);
    for (const auto& heartbeat : received) {
        ASSERT_EQ(heartbeat.parameters.size(), 1);
        EXPECT_EQ(heartbeat.parameters.at(0).toVariant().toInt(), kOwnId);
    }
    const std::vector<Clock::time_point> times = heartbeats.times();
    EXPECT_GE(milliseconds(times[1] - times[0]), 4000);

    const Clock::time_point stopping = Clock::now();
    app_global::stopServiceGuardian();
    // bench_guardian_stop measures the stop; here it only must end.
    EXPECT_LT(Clock::now() - stopping, std::chrono::milliseconds(kHangBoundMs));
    toolbox::process::releaseServiceMutex();
}

} // namespace
