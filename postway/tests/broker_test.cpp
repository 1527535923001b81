#include "bus_fixture.h"

#include "postway/bus_authentication.h"
#include "postway/postway.h"
#include "postway/server_to_clients.h"

#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

using namespace PostwayNameSpace;
using namespace bus_test;
using apache::thrift::transport::TTransportException;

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

// A server whose replies wait until it is opened (at the latest when it ends); it tells when a request came.
class HeldServer
{
public:
    explicit HeldServer(int serverRecvPort)
        : arrivals_(arrived_.get_future().share())
        , opened_(open_.get_future().share())
        , server_(std::make_shared<ScriptedProcessor>([this](const std::string&) {
            if (!hasArrived_.exchange(true))
                arrived_.set_value();
            opened_.wait();
        }),
              serverRecvPort)
    {
    }
    ~HeldServer() { open(); }
    HeldServer(const HeldServer&) = delete;
    HeldServer& operator=(const HeldServer&) = delete;

    bool requestArrived() { return arrivals_.wait_for(kPatience) == std::future_status::ready; }
    void open()
    {
        if (!isOpen_.exchange(true))
            open_.set_value();
    }

private:
    std::promise<void> arrived_;
    std::atomic<bool> hasArrived_ { false };
    std::shared_future<void> arrivals_;
    std::promise<void> open_;
    std::atomic<bool> isOpen_ { false };
    std::shared_future<void> opened_;
    // Last: it ends, and its thread with it, once the replies are open.
    ServerThread server_;
};

// Whether a handshake with the bus's client keys is refused by the broker on the port, once it is.
bool refusesCallers(zmq::context_t& context, int port)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + kPatience;
    do {
        zmq::socket_t caller(context, zmq::socket_type::dealer);
        caller.set(zmq::sockopt::linger, 0);
        HandshakeWatch handshakes(context, caller);
        if (!PresentBusKeys(caller))
            return false;
        caller.connect("tcp://127.0.0.1:" + std::to_string(port));
        if (handshakes.next() == ZMQ_EVENT_HANDSHAKE_FAILED_AUTH)
            return true;
    } while (std::chrono::steady_clock::now() < giveUpAt);
    return false;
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

// The agent before, stopped, lets no caller in, yet keeps its ports while a call it took awaits its reply:
// the new one waits for them, so that the programs find it where they were.
TEST(PostwayBroker, APortOfThisUsersBrokerOnItsWayOutIsWaitedFor)
{
    zmq::context_t previousAgent(1, 16);
    Postway::Init(&previousAgent);
    std::unique_ptr<ServerToClients> previous = Postway::StartUpCS(0, 0, 0, 0);
    ASSERT_NE(previous, nullptr);
    const int port = previous->clientSendPort();
    {
        HeldServer server(previous->serverRecvPort());
        // Its caller gives up before long; the broker still counts the reply as owed.
        auto slowCall = std::async(std::launch::async, [port] {
            try {
                return call(port, "slow", 3000);
            } catch (const TTransportException&) {
                return std::string();
            }
        });
        ASSERT_TRUE(server.requestArrived());
        previous->Stop();
        BusContext bus;
        ASSERT_TRUE(refusesCallers(bus.context(), port));

        std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, port, 0, 0);
        server.open();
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
