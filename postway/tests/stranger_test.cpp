// Someone else on a port the programs dial: another account that took a dead agent's port, or a bus of
// another session. The bus's clients learn the stranger nothing, take nothing from it, and still reach the
// agent once it is back: on that port, or on the one it stores in the port table.
#include "bus_fixture.h"

#include "postway/bus_authentication.h"
#include "postway/postway.h"
#include "postway/sender.h"
#include "postway/server_to_clients.h"
#include "postway/subscriber.h"

#include <hostos/runtime_folder.h>
#include <testsupport/bus_stranger.h>
#include <testsupport/hang_bound.h>

#include <QFile>

#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>

using namespace PostwayNameSpace;
using namespace bus_test;
using apache::thrift::transport::TTransportException;
using testsupport::BusStranger;

namespace {

constexpr int kPush = 8;
// How long a stranger's peer is watched for what must never happen.
constexpr auto kWatch = std::chrono::milliseconds(1500);

std::string readKeyFile(const char* name)
{
    std::ifstream in(
        QFile::encodeName(hostos::privateRuntimeFolder()).toStdString() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string z85(const std::string& key)
{
    char text[41] = {};
    zmq_z85_encode(text, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    return text;
}

// Every key of the bus, as bytes and as text.
std::vector<std::string> keyMaterial()
{
    const std::string agent = readKeyFile("bus_agent_keys");
    const std::string client = readKeyFile("bus_client_keys");
    std::vector<std::string> material;
    for (const std::string& key :
        { agent.substr(0, 32), agent.substr(32), client.substr(0, 32), client.substr(32) }) {
        material.push_back(key);
        material.push_back(z85(key));
    }
    return material;
}

Subscriber::Callback into(Inbox& inbox)
{
    return [&inbox](const char* data, unsigned int size, bool ended, void*&, unsigned int&) {
        if (!ended)
            inbox.put(std::string(data, size));
    };
}

bool waitUntil(const std::function<bool()>& condition)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + kPatience;
    while (!condition() && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return condition();
}

// Publishes through the broker until the inbox holds the text.
bool reaches(ServerToClients* broker, Inbox& inbox, const std::string& name, const std::string& text)
{
    return waitUntil([&] {
        Sender(Postway::GetContext(), kPush, broker->serverSendPort(), L"").SendMsg({ name, text }, -1, {});
        const auto texts = inbox.texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    });
}

struct StrangerCase
{
    const char* name;
    BusStranger::Mechanism mechanism;
    bool refuse;
};

void PrintTo(const StrangerCase& stranger, std::ostream* out)
{
    *out << stranger.name;
}

class StrangerOnThePort : public ::testing::TestWithParam<StrangerCase>
{
protected:
    BusContext bus;
};

// A call, a subscriber and a sender of the bus each dial the stranger: nothing it receives holds a key or
// what they carry, the call gets no answer, and the subscriber nothing.
TEST_P(StrangerOnThePort, LearnsNothingAndAnswersNothing)
{
    BusStranger stranger(GetParam().mechanism, GetParam().refuse);
    const int port = stranger.listen(0);
    ASSERT_GT(port, 0);
    stranger.start();

    Inbox inbox;
    Subscriber subscriber(nullptr);
    ASSERT_TRUE(subscriber.Start(port, "1", into(inbox)));
    EXPECT_TRUE(Sender(Postway::GetContext(), kPush, port, L"").SendMsg({ "1", "the notice" }, 1000, {}));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(call(port, "the request", static_cast<long>(kWatch.count())), TTransportException);
    // The call gives up after its time-out: only a hang reaches the bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, testsupport::kHangBound);
    subscriber.Stop();
    EXPECT_TRUE(inbox.texts().empty());

    EXPECT_GE(stranger.connections(), 3);
    const QByteArray received = stranger.received();
    for (const std::string& key : keyMaterial())
        EXPECT_FALSE(received.contains(QByteArray::fromStdString(key))) << "a key reached the stranger";
    EXPECT_FALSE(received.contains("the request"));
    EXPECT_FALSE(received.contains("the notice"));
    if (GetParam().mechanism == BusStranger::Mechanism::Curve) {
        // The clients got as far as a stranger can take them: their opening command, whose box only the
        // agent's secret key opens.
        EXPECT_GE(stranger.commands(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Bus, StrangerOnThePort,
    ::testing::Values(StrangerCase { "CurveRefusing", BusStranger::Mechanism::Curve, true },
        StrangerCase { "CurveSilent", BusStranger::Mechanism::Curve, false },
        StrangerCase { "Plain", BusStranger::Mechanism::Plain, false },
        StrangerCase { "Null", BusStranger::Mechanism::Null, false }),
    [](const ::testing::TestParamInfo<StrangerCase>& info) { return std::string(info.param.name); });

class StrangerHoldingThePort : public ::testing::TestWithParam<StrangerCase>
{
protected:
    BusContext bus;
};

// Whatever a stranger on the port the agent wants answers, a refusal included (anyone can send one), it is
// not the agent before, ending: the agent takes another port at once rather than wait for this one, which
// comes free just after the stranger was asked.
TEST_P(StrangerHoldingThePort, IsNotWaitedFor)
{
    auto stranger = std::make_unique<BusStranger>(GetParam().mechanism, GetParam().refuse);
    const int port = stranger->listen(0);
    ASSERT_GT(port, 0);
    stranger->start();
    auto starting = std::async(std::launch::async, [port] { return Postway::StartUpCS(0, port, 0, 0); });
    const bool speaksCurve = GetParam().mechanism == BusStranger::Mechanism::Curve;
    ASSERT_TRUE(
        waitUntil([&] { return speaksCurve ? stranger->commands() >= 1 : stranger->connections() >= 1; }));
    stranger.reset();

    const std::unique_ptr<ServerToClients> broker = starting.get();
    ASSERT_NE(broker, nullptr);
    EXPECT_NE(broker->clientSendPort(), port);
}

INSTANTIATE_TEST_SUITE_P(Bus, StrangerHoldingThePort,
    ::testing::Values(StrangerCase { "CurveRefusing", BusStranger::Mechanism::Curve, true },
        StrangerCase { "CurveSilent", BusStranger::Mechanism::Curve, false },
        StrangerCase { "Null", BusStranger::Mechanism::Null, false }),
    [](const ::testing::TestParamInfo<StrangerCase>& info) { return std::string(info.param.name); });

// A bus of someone else that would answer every call and publish to every name, had it the agent's key.
enum class Security { None, AnyPassword, OwnCurveKeys };

class AnotherBusOnThePort : public ::testing::TestWithParam<Security>
{
protected:
    BusContext bus;
};

TEST_P(AnotherBusOnThePort, GetsNoCallAndDeliversNothing)
{
    zmq::context_t other(1, 16);
    zmq::socket_t router(other, zmq::socket_type::router);
    zmq::socket_t pub(other, zmq::socket_type::pub);
    for (zmq::socket_t* socket : { &router, &pub }) {
        socket->set(zmq::sockopt::linger, 0);
        if (GetParam() == Security::AnyPassword) {
            // Without an authentication handler ZeroMQ takes every user name and password.
            socket->set(zmq::sockopt::plain_server, true);
        } else if (GetParam() == Security::OwnCurveKeys) {
            char publicText[41] = {};
            char secretText[41] = {};
            zmq_curve_keypair(publicText, secretText);
            socket->set(zmq::sockopt::curve_server, true);
            socket->set(zmq::sockopt::curve_secretkey, secretText);
        }
        socket->bind("tcp://127.0.0.1:*");
    }
    const auto portOf = [](zmq::socket_t& socket) {
        const std::string endpoint = socket.get(zmq::sockopt::last_endpoint);
        return std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
    };
    const int callPort = portOf(router);
    const int noticePort = portOf(pub);

    std::atomic<bool> done { false };
    std::atomic<int> requests { 0 };
    std::thread forger([&] {
        while (!done) {
            pub.send(zmq::str_buffer("1"), zmq::send_flags::sndmore);
            pub.send(zmq::str_buffer("{\"topic\":\"closeApp\"}"), zmq::send_flags::none);
            zmq::pollitem_t item { router.handle(), 0, ZMQ_POLLIN, 0 };
            if (zmq::poll(&item, 1, std::chrono::milliseconds(20)) > 0) {
                // Whatever came: a forged reply to it.
                std::vector<zmq::message_t> parts;
                do {
                    zmq::message_t part;
                    (void)router.recv(part);
                    parts.push_back(std::move(part));
                } while (parts.back().more());
                ++requests;
                router.send(parts.front(), zmq::send_flags::sndmore);
                router.send(zmq::str_buffer(""), zmq::send_flags::sndmore);
                router.send(zmq::str_buffer("forged"), zmq::send_flags::none);
            }
        }
    });
    Inbox inbox;
    Subscriber subscriber(nullptr);
    ASSERT_TRUE(subscriber.Start(noticePort, "1", into(inbox)));
    EXPECT_THROW(call(callPort, "hello", static_cast<long>(kWatch.count())), TTransportException);
    subscriber.Stop();
    done = true;
    forger.join();
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(inbox.texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Bus, AnotherBusOnThePort,
    ::testing::Values(Security::None, Security::AnyPassword, Security::OwnCurveKeys),
    [](const ::testing::TestParamInfo<Security>& info) {
        return std::string(info.param == Security::None ? "NoSecurity"
                : info.param == Security::AnyPassword   ? "AnyPassword"
                                                        : "OwnCurveKeys");
    });

// ZeroMQ gives an address up for good once a peer there refused a handshake. A call made while a stranger
// held the agent's port still reaches the agent that binds it next.
TEST(PortTakenBack, ACallReachesTheAgentThatBindsThePortAfterAStrangerRefusedIt)
{
    BusContext bus;
    auto stranger = std::make_unique<BusStranger>(BusStranger::Mechanism::Curve, true);
    const int port = stranger->listen(0);
    ASSERT_GT(port, 0);
    stranger->start();
    auto reply = std::async(std::launch::async, [port] { return call(port, "hello", 10000); });
    ASSERT_TRUE(waitUntil([&] { return stranger->commands() >= 1; }));
    stranger.reset();

    std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, port, 0, 0);
    ASSERT_NE(broker, nullptr);
    ASSERT_EQ(broker->clientSendPort(), port);
    ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(8)), std::future_status::ready)
        << "the call never reached the agent";
    EXPECT_EQ(reply.get(), "echo:hello");
    broker->Stop();
}

struct OldPortCase
{
    const char* name;
    // Makes what stands on the old port; returns the port.
    std::function<int(std::unique_ptr<BusStranger>&, std::unique_ptr<ReservedPort>&)> occupy;
};

void PrintTo(const OldPortCase& oldPort, std::ostream* out)
{
    *out << oldPort.name;
}

class PortMoved : public ::testing::TestWithParam<OldPortCase>
{
};

// An agent that found its ports taken binds others and stores them: a call that began before reaches it
// there, and a subscriber follows.
TEST_P(PortMoved, CallsAndSubscribersFollowThePortTheAgentStores)
{
    BusContext bus;
    std::unique_ptr<BusStranger> stranger;
    std::unique_ptr<ReservedPort> reserved;
    const int oldPort = GetParam().occupy(stranger, reserved);
    ASSERT_GT(oldPort, 0);
    std::atomic<int> tableSend { oldPort };
    std::atomic<int> tableReceive { oldPort };

    auto reply = std::async(std::launch::async,
        [&] { return call(tableSend, "hello", 10000, [&tableSend] { return tableSend.load(); }); });
    Inbox inbox;
    Subscriber subscriber(nullptr);
    subscriber.FollowPort([&tableReceive] { return tableReceive.load(); });
    ASSERT_TRUE(subscriber.Start(tableReceive, "1", into(inbox)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, 0, 0, 0);
    ASSERT_NE(broker, nullptr);
    ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
    tableSend = broker->clientSendPort();
    tableReceive = broker->clientRecvPort();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(8)), std::future_status::ready)
        << "the call never reached the agent";
    EXPECT_EQ(reply.get(), "echo:hello");
    EXPECT_TRUE(reaches(broker.get(), inbox, "1", "found"));
    subscriber.Stop();
    broker->Stop();
}

INSTANTIATE_TEST_SUITE_P(Bus, PortMoved,
    ::testing::Values(OldPortCase { "HeldByARefusingStranger",
                          [](std::unique_ptr<BusStranger>& stranger, std::unique_ptr<ReservedPort>&) {
                              stranger = std::make_unique<BusStranger>(BusStranger::Mechanism::Curve, true);
                              const int port = stranger->listen(0);
                              stranger->start();
                              return port;
                          } },
        OldPortCase { "RefusingConnections",
            [](std::unique_ptr<BusStranger>&, std::unique_ptr<ReservedPort>& reserved) {
                reserved = std::make_unique<ReservedPort>(false);
                return reserved->port();
            } }),
    [](const ::testing::TestParamInfo<OldPortCase>& info) { return std::string(info.param.name); });

// The agent came back on the port a stranger held meanwhile: the subscriber, given up on that address by
// ZeroMQ, hears it again once asked to reconnect (the main program's guardian asks after it started one).
TEST(PortTakenBack, ASubscriberAskedToReconnectHearsTheAgentBackOnItsPort)
{
    BusContext bus;
    auto stranger = std::make_unique<BusStranger>(BusStranger::Mechanism::Curve, true);
    const int port = stranger->listen(0);
    ASSERT_GT(port, 0);
    stranger->start();
    Inbox inbox;
    Subscriber subscriber(nullptr);
    ASSERT_TRUE(subscriber.Start(port, "1", into(inbox)));
    ASSERT_TRUE(waitUntil([&] { return stranger->commands() >= 1; }));
    stranger.reset();

    std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, 0, 0, port);
    ASSERT_NE(broker, nullptr);
    ASSERT_EQ(broker->clientRecvPort(), port);
    subscriber.Reconnect();
    EXPECT_TRUE(reaches(broker.get(), inbox, "1", "back"));
    subscriber.Stop();
    broker->Stop();
}

} // namespace
