#include "bus_fixture.h"

#include "postway/postway.h"
#include "postway/server_to_clients.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace PostwayNameSpace;
using namespace bus_test;

namespace {

// Local addresses (hex, as the kernel prints them) of the listening IPv4 TCP sockets on a port.
std::set<std::string> listeningAddresses(int port)
{
    std::set<std::string> addresses;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const auto colon = local.find(':');
        if (state == "0A" && colon != std::string::npos
            && std::stoi(local.substr(colon + 1), nullptr, 16) == port)
            addresses.insert(local.substr(0, colon));
    }
    return addresses;
}

// True once a plain socket can bind the loopback port, within the patience: a closed listener lets go of
// its port a moment after the close.
bool bindsWithinPatience(int port)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + kPatience;
    do {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        if (bound)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < giveUpAt);
    return false;
}

std::vector<int> portsOf(const ServerToClients& broker)
{
    return { broker.serverRecvPort(), broker.clientSendPort(), broker.serverSendPort(),
        broker.clientRecvPort() };
}

} // namespace

TEST(PostwayBroker, BindsFourPortsOnLoopbackOnly)
{
    BusContext bus;
    const std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, 0, 0, 0);
    ASSERT_NE(broker, nullptr);
    const std::vector<int> ports = portsOf(*broker);
    EXPECT_EQ(std::set<int>(ports.begin(), ports.end()).size(), 4u);
    for (int port : ports) {
        EXPECT_GT(port, 0);
        EXPECT_EQ(listeningAddresses(port), std::set<std::string> { "0100007F" }) << "port " << port;
    }
    broker->Stop();
    broker->Stop();
}

TEST(PostwayBroker, TakenPortIsReplacedAndReported)
{
    BusContext bus;
    ReservedPort taken(true);
    const std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(taken.port(), 0, 0, 0);
    ASSERT_NE(broker, nullptr);
    EXPECT_GT(broker->serverRecvPort(), 0);
    EXPECT_NE(broker->serverRecvPort(), taken.port());

    // The server finds the broker on the port reported, not on the one asked for.
    ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
    EXPECT_EQ(call(broker->clientSendPort(), "hello"), "echo:hello");
}

TEST(PostwayBroker, FreedPortIsTakenAsAsked)
{
    BusContext bus;
    int port = 0;
    {
        ReservedPort reserved(true);
        port = reserved.port();
    }
    const std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, port, 0, 0);
    ASSERT_NE(broker, nullptr);
    EXPECT_EQ(broker->clientSendPort(), port);
}

// The broker's owner ends it, before the context: its ports come free for the next agent.
TEST(PostwayBroker, EndedByItsOwnerItLetsItsPortsGo)
{
    BusContext bus;
    std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, 0, 0, 0);
    ASSERT_NE(broker, nullptr);
    const std::vector<int> ports = portsOf(*broker);
    broker.reset();
    for (int port : ports)
        EXPECT_TRUE(bindsWithinPatience(port)) << "port " << port;
}

// Another account's agent, or anything else, keeps its ports: the programs follow the ports the agent
// stores, so the agent takes free ones at once rather than after the wait meant for its own predecessor.
TEST(PostwayBroker, APortHeldBySomeoneElseIsReplacedWithoutWaitingForIt)
{
    BusContext bus;
    ReservedPort taken(true);
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, taken.port(), 0, 0);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_NE(broker, nullptr);
    EXPECT_NE(broker->clientSendPort(), taken.port());
    // The wait for a broker of this user's on its way out is about 3 s.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    broker->Stop();
}

// A broker of this user's (the agent before, still closing) frees its ports within moments: the new one
// waits for them, so that the programs find it where they were.
TEST(PostwayBroker, APortOfThisUsersBrokerOnItsWayOutIsWaitedFor)
{
    zmq::context_t previousAgent(1, 16);
    Postway::Init(&previousAgent);
    std::unique_ptr<ServerToClients> previous = Postway::StartUpCS(0, 0, 0, 0);
    ASSERT_NE(previous, nullptr);
    const int port = previous->clientSendPort();
    {
        BusContext bus;
        std::thread closing([previous = previous.get()] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            previous->Stop();
        });
        std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, port, 0, 0);
        closing.join();
        ASSERT_NE(broker, nullptr);
        EXPECT_EQ(broker->clientSendPort(), port);
    }
    previous.reset();
    previousAgent.close();
}

TEST(PostwayBroker, NoContextNoBroker)
{
    Postway::Init(nullptr);
    EXPECT_EQ(Postway::StartUpCS(0, 0, 0, 0), nullptr);
}
