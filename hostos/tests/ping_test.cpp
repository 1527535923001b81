/*
 * Tests ICMP echo through IcmpSocket, getPingTime, checkPing and ping. Raw sockets need root and
 * are skipped without it, while datagram sockets are tried inside a private network after
 * admitting the test's group through ping_group_range. The ping tests pass a ScriptedProbe in
 * place of the real socket. That way they check how ping strips a scheme from the host, counts
 * sent and lost replies, and derives minimum, maximum and average times. They also check that a
 * failed probe stops the run.
 */
#include <testsupport/private_network.h>

#include "platform/icmp_socket.h"

#include <hostos/network.h>
#include <hostos/ping.h>

#include <QFile>

#include <arpa/inet.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace hostos::network;
using hostos::platform::IcmpSocket;

namespace {

using testsupport::expectPassedInPrivateNetwork;
using testsupport::PrivateNetworkResult;
using testsupport::runInPrivateNetwork;
using testsupport::runIp;
using testsupport::setLinkUp;
using testsupport::waitForLinkRunning;

in_addr loopback()
{
    in_addr address {};
    address.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Writes "gid gid" as the range, which admits exactly this group to unprivileged datagram ICMP
// sockets. Writing the file fails without the rights to do so, and the function then returns
// false.
bool allowDatagramPingForOurGroup()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    const QByteArray gid = QByteArray::number(static_cast<qulonglong>(::getgid()));
    return range.open(QIODevice::WriteOnly) && range.write(gid + ' ' + gid + '\n') > 0;
}

TEST(EchoProbe, RawSocketAnswersOnLoopback)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "raw ICMP sockets need root";
    const auto socket = IcmpSocket::open(IcmpSocket::Kind::Raw);
    ASSERT_TRUE(socket);
    // echo gives the round trip in milliseconds, at least 0 on a reply and negative when none
    // came.
    EXPECT_GE(socket->echo(loopback(), 1000), 0);
    // A loopback round trip rounds down to 0 ms.
    EXPECT_EQ(getPingTime("127.0.0.1", 1000, 3), 0);
    EXPECT_TRUE(checkPing(QStringLiteral("127.0.0.1")));
}

TEST(EchoProbe, DatagramSocketAnswersInAPrivateNetwork)
{
    const PrivateNetworkResult result = runInPrivateNetwork([]() -> std::string {
        if (!setLinkUp("lo", true) || !allowDatagramPingForOurGroup())
            return "could not prepare the namespace";
        const auto socket = IcmpSocket::open(IcmpSocket::Kind::Datagram);
        if (!socket)
            return "no datagram ICMP socket although ping_group_range admits us";
        if (socket->echo(loopback(), 1000) < 0)
            return "no echo reply over a datagram socket";
        // Without a kind, open prefers a datagram socket whenever one is admitted.
        if (IcmpSocket::open()->kind() != IcmpSocket::Kind::Datagram)
            return "the datagram socket is not preferred";
        if (getPingTime("127.0.0.1", 1000, 2) != 0)
            return "loopback round trip is not 0 ms";
        return std::string();
    });
    expectPassedInPrivateNetwork(result);
}

TEST(EchoProbe, NothingAnswersOrNothingIsSent)
{
    EXPECT_EQ(getPingTime("127.0.0.1", 1000, 0), -1);
    EXPECT_EQ(getPingTime("127.0.0.1", 1000, -3), -1);
    // Hosts beginning with a dash, which read like command-line options, are refused: no time, no
    // ping and no resolved address.
    EXPECT_EQ(getPingTime("-c1", 100, 1), -1);
    EXPECT_FALSE(checkPing(QStringLiteral("-f")));
    EXPECT_FALSE(hostos::platform::resolveIPv4("-127.0.0.1").has_value());
}

TEST(EchoProbe, UnresolvableHostIsLost)
{
    // Without any route the resolver fails at once instead of waiting for servers.
    const PrivateNetworkResult result = runInPrivateNetwork([]() -> std::string {
        if (!setLinkUp("lo", true))
            return "could not bring lo up";
        if (getPingTime("no-such-host.invalid", 100, 2) != -1)
            return "an unresolvable host answered";
        const PingInfo info = ping(QStringLiteral("http://no-such-host.invalid"), 3, 0);
        if (info.sent != 3 || info.lost != 3 || info.failed || info.maxTime != 0)
            return "unresolvable host not counted as lost";
        if (info.host != QStringLiteral("no-such-host.invalid"))
            return "the scheme stayed on the host";
        return std::string();
    });
    expectPassedInPrivateNetwork(result);
}

EchoReply answered(unsigned int milliseconds)
{
    EchoReply reply;
    reply.status = EchoReply::Status::Answered;
    reply.milliseconds = milliseconds;
    // The address carries the milliseconds, so a test can tell which reply ping took its address
    // from.
    reply.address = QStringLiteral("10.0.0.%1").arg(milliseconds);
    return reply;
}

EchoReply outcome(EchoReply::Status status)
{
    EchoReply reply;
    reply.status = status;
    return reply;
}

// Plays back a fixed list of replies and records the hosts it was asked for.
struct ScriptedProbe
{
    std::vector<EchoReply> replies;
    std::vector<QString> hosts;

    EchoProbe probe()
    {
        return [this](const QString& host) {
            hosts.push_back(host);
            // The nth call returns the nth scripted reply. at throws std::out_of_range when a run
            // asks more often than the script allows, which fails the test.
            return replies.at(hosts.size() - 1);
        };
    }
};

TEST(Ping, SummarisesTheAnswers)
{
    // Three answers of 10, 20 and 25 ms and one loss give lost 1, min 10 and max 25. The average
    // is taken over the answers only, 55 / 3 = 18.3, reported as 18. The address is that of the
    // last answer.
    ScriptedProbe script { { answered(10), outcome(EchoReply::Status::Lost), answered(20), answered(25) },
        {} };
    const PingInfo info = ping(QStringLiteral("http://shop.example"), 4, 0, script.probe());
    EXPECT_EQ(info.sent, 4);
    EXPECT_EQ(info.lost, 1);
    EXPECT_EQ(info.maxTime, 25u);
    EXPECT_EQ(info.minTime, 10u);
    EXPECT_EQ(info.averageTime, 18u);
    EXPECT_EQ(info.address, QStringLiteral("10.0.0.25"));
    EXPECT_EQ(info.host, QStringLiteral("shop.example"));
    EXPECT_FALSE(info.failed);
    EXPECT_EQ(script.hosts, std::vector<QString>(4, QStringLiteral("shop.example")));
}

TEST(Ping, NothingAnsweredLeavesTimesAtZero)
{
    ScriptedProbe script { std::vector<EchoReply>(3, outcome(EchoReply::Status::Lost)), {} };
    const PingInfo info = ping(QStringLiteral("shop.example"), 3, 0, script.probe());
    EXPECT_EQ(info.sent, 3);
    EXPECT_EQ(info.lost, 3);
    EXPECT_FALSE(info.failed);
    // With nothing answered, all three times must be zero.
    EXPECT_EQ(info.maxTime + info.minTime + info.averageTime, 0u);
}

TEST(Ping, FailureStopsTheRun)
{
    // The failed probe counts as sent but not as lost, and the third reply is never asked for.
    ScriptedProbe script { { answered(10), outcome(EchoReply::Status::Failed), answered(20) }, {} };
    const PingInfo info = ping(QStringLiteral("shop.example"), 3, 0, script.probe());
    EXPECT_TRUE(info.failed);
    EXPECT_EQ(info.sent, 2);
    EXPECT_EQ(info.lost, 0);
    EXPECT_EQ(script.hosts.size(), 2u);
}

TEST(Ping, NoCountOrNoHostSendsNothing)
{
    for (const auto& [host, count] : { std::pair<QString, int> { QStringLiteral("shop.example"), 0 },
             { QStringLiteral("shop.example"), -1 }, { QString(), 3 }, { QStringLiteral("http://"), 3 } }) {
        ScriptedProbe script;
        const PingInfo info = ping(host, count, 0, script.probe());
        EXPECT_EQ(info.sent, 0);
        EXPECT_TRUE(script.hosts.empty());
    }
}

TEST(Ping, LoopbackAnswers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "raw ICMP sockets need root where datagram ones are not admitted";
    // Without a probe, ping uses a real ICMP socket.
    const PingInfo info = ping(QStringLiteral("127.0.0.1"), 2, 0);
    EXPECT_EQ(info.sent, 2);
    EXPECT_EQ(info.lost, 0);
    EXPECT_EQ(info.address, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(info.failed);
}

} // namespace
