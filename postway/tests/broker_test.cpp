#include "bus_fixture.h"

#include "postway/postway.h"
#include "postway/server_to_clients.h"

#include <gtest/gtest.h>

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

std::vector<int> portsOf(const ServerToClients& broker)
{
    return { broker.serverRecvPort(), broker.clientSendPort(), broker.serverSendPort(),
        broker.clientRecvPort() };
}

} // namespace

TEST(PostwayBroker, BindsFourPortsOnLoopbackOnly)
{
    BusContext bus;
    ServerToClients* broker = Postway::StartUpCS(0, 0, 0, 0);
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
    ServerToClients* broker = Postway::StartUpCS(taken.port(), 0, 0, 0);
    ASSERT_NE(broker, nullptr);
    EXPECT_GT(broker->serverRecvPort(), 0);
    EXPECT_NE(broker->serverRecvPort(), taken.port());

    // The server finds the broker on the port reported, not on the one asked for.
    ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
    EXPECT_EQ(call(broker->clientSendPort(), "hello"), "echo:hello");
    broker->Stop();
}

TEST(PostwayBroker, FreedPortIsTakenAsAsked)
{
    BusContext bus;
    int port = 0;
    {
        ReservedPort reserved(true);
        port = reserved.port();
    }
    ServerToClients* broker = Postway::StartUpCS(0, port, 0, 0);
    ASSERT_NE(broker, nullptr);
    EXPECT_EQ(broker->clientSendPort(), port);
    broker->Stop();
}

// Another account's agent, or anything else, keeps its ports: the programs follow the ports the agent
// stores, so the agent takes free ones at once rather than after the wait meant for its own predecessor.
TEST(PostwayBroker, APortHeldBySomeoneElseIsReplacedWithoutWaitingForIt)
{
    BusContext bus;
    ReservedPort taken(true);
    const auto started = std::chrono::steady_clock::now();
    ServerToClients* broker = Postway::StartUpCS(0, taken.port(), 0, 0);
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
    ServerToClients* previous = Postway::StartUpCS(0, 0, 0, 0);
    ASSERT_NE(previous, nullptr);
    const int port = previous->clientSendPort();
    {
        BusContext bus;
        std::thread closing([previous] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            previous->Stop();
        });
        ServerToClients* broker = Postway::StartUpCS(0, port, 0, 0);
        closing.join();
        ASSERT_NE(broker, nullptr);
        EXPECT_EQ(broker->clientSendPort(), port);
        broker->Stop();
    }
    previousAgent.close();
}

TEST(PostwayBroker, NoContextNoBroker)
{
    Postway::Init(nullptr);
    EXPECT_EQ(Postway::StartUpCS(0, 0, 0, 0), nullptr);
}
