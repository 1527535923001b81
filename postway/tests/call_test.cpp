#include "bus_fixture.h"

#include "postway/bus_authentication.h"
#include "postway/exec.h"
#include "postway/postway.h"
#include "postway/server_to_clients.h"
#include "postway/tzmq_client_private.h"

#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <vector>

using namespace PostwayNameSpace;
using namespace bus_test;
using apache::thrift::transport::TTransportException;

namespace {

// The real broker with a scripted server behind it.
class PostwayCall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        broker = Postway::StartUpCS(0, 0, 0, 0);
        ASSERT_NE(broker, nullptr);
        server
            = std::make_unique<ServerThread>(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
    }
    BusContext bus;
    std::unique_ptr<ServerToClients> broker;
    std::unique_ptr<ServerThread> server;
};

// A request sent on a raw REQ socket; the reply frame, or "(no reply)".
std::string rawRequest(int port, const std::vector<std::string>& frames)
{
    zmq::socket_t socket(*Postway::GetContext(), zmq::socket_type::req);
    socket.set(zmq::sockopt::linger, 0);
    socket.set(zmq::sockopt::rcvtimeo, 10000);
    PresentBusKeys(socket);
    socket.connect("tcp://127.0.0.1:" + std::to_string(port));
    for (std::size_t i = 0; i < frames.size(); ++i)
        socket.send(
            zmq::buffer(frames[i]), i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
    zmq::message_t reply;
    if (!socket.recv(reply))
        return "(no reply)";
    return reply.to_string();
}

} // namespace

TEST_F(PostwayCall, RoundTripThroughBroker)
{
    EXPECT_EQ(call(broker->clientSendPort(), "hello"), "echo:hello");
    EXPECT_EQ(call(broker->clientSendPort(), ""), "echo:");
}

TEST_F(PostwayCall, ConcurrentCallsEachGetTheirOwnReply)
{
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const std::string text = std::to_string(t) + "/" + std::to_string(i);
                if (call(broker->clientSendPort(), text) != "echo:" + text)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(PostwayCall, UnprocessedRequestsGetAnEmptyFrameAndServingGoesOn)
{
    const std::vector<std::vector<std::string>> requests = {
        { "garbage" }, // not a binary-protocol message
        { std::string("\0\0\0\x06refuse", 10) }, // processor returns false
        { std::string("\0\0\0\x05throw", 9) }, // processor lets a non-standard exception through
        { std::string("\0\0\0\x02hi", 6), "extra" }, // a call of two frames
    };
    for (const auto& frames : requests) {
        EXPECT_EQ(rawRequest(broker->clientSendPort(), frames), "") << frames.front();
        EXPECT_EQ(call(broker->clientSendPort(), "next"), "echo:next");
    }
}

TEST_F(PostwayCall, EmptyReplyIsAFailedCall)
{
    EXPECT_THROW(call(broker->clientSendPort(), "refuse"), TTransportException);
    EXPECT_THROW(call(broker->clientSendPort(), "throw"), TTransportException);
}

TEST_F(PostwayCall, MessagesUpToTheFrameLimitTravelBothWays)
{
    // The largest text whose binary-protocol frame (a 4-byte length first) the broker still takes; a
    // reply also carries the method's envelope, so it stays a little smaller.
    const std::size_t largestRequest = static_cast<std::size_t>(kMaxFrameSize) - 4;
    const std::size_t largeReply = static_cast<std::size_t>(kMaxFrameSize) - 1024;
    // Each call copies 64 MB several times, which takes seconds on a loaded machine; the size is what is
    // checked here, not the speed.
    const long timeoutMs = 60000;
    EXPECT_EQ(call(broker->clientSendPort(), std::string(largestRequest, 'q'), timeoutMs),
        "size:" + std::to_string(largestRequest));
    EXPECT_EQ(
        call(broker->clientSendPort(), "big:" + std::to_string(largeReply), timeoutMs).size(), largeReply);
}

// As the agent ends: a request stops the server and the broker, and the broker's owner ends it as soon as
// the server has returned. The reply to that request still gets out.
TEST(PostwayStop, StopFromInsideRequestStillDeliversItsReplyWhenTheBrokerEndsRightAfter)
{
    BusContext bus;
    std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, 0, 0, 0);
    ASSERT_NE(broker, nullptr);
    ServerThread* serverThread = nullptr;
    ServerToClients* stopped = broker.get();
    auto processor = std::make_shared<ScriptedProcessor>([&](const std::string& request) {
        if (request == "exit") {
            serverThread->server().stop();
            stopped->Stop();
        }
    });
    ServerThread server(processor, broker->serverRecvPort());
    serverThread = &server;

    const int port = broker->clientSendPort();
    std::future<std::string> reply = std::async(std::launch::async, [port] { return call(port, "exit"); });
    ASSERT_TRUE(server.waitUntilServeReturned());
    broker.reset();
    EXPECT_EQ(reply.get(), "echo:exit");
}

TEST(PostwayStop, StopBeforeServeMakesServeReturn)
{
    BusContext bus;
    TZmqServer server(std::make_shared<ScriptedProcessor>(), 0, 1);
    server.stop();
    server.stop();
    server.serve();
}

class PostwayNoAgent : public ::testing::TestWithParam<long>
{
};

TEST_P(PostwayNoAgent, CallFailsAfterItsTimeOut)
{
    BusContext bus;
    ReservedPort nobody(false);
    const long timeoutMs = GetParam();
    const long expectedMs = timeoutMs < 0 ? 30000 : timeoutMs;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(call(nobody.port(), "anyone?", timeoutMs), TTransportException);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(expectedMs - 20));
    // Callers tell the agent by when they give up from this.
    EXPECT_EQ(TZmqClientPrivate::callTimeoutMs(timeoutMs), expectedMs);
}

INSTANTIATE_TEST_SUITE_P(Timeouts, PostwayNoAgent, ::testing::Values(200L, 10000L, -1L));

TEST(PostwayExec, ContainsEveryFailure)
{
    int ran = 0;
    EXPECT_TRUE(Exec([&] { ++ran; }));
    EXPECT_FALSE(Exec([] { throw std::runtime_error("bad"); }));
    EXPECT_FALSE(Exec([] { throw TTransportException(TTransportException::TIMED_OUT, "late"); }));
    EXPECT_FALSE(Exec([] { throw 42; }));
    EXPECT_FALSE(Exec(std::function<void()>()));
    EXPECT_EQ(ran, 1);
}

TEST(PostwayClient, OpenWithoutContextThrows)
{
    Postway::Init(nullptr);
    EXPECT_THROW(call(1, "x"), TTransportException);
}

TEST(PostwayClient, RepliesThatDoNotHoldTheTextFailTheCall)
{
    BusContext bus;
    const std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, 0, 0, 0);
    ASSERT_NE(broker, nullptr);
    const std::vector<std::string> replies = {
        std::string("\x7f\xff\xff\xf0", 4) + "short", // a length far beyond the frame
        std::string("\0\0", 2), // not even a length
    };
    std::thread server([&] {
        zmq::socket_t socket(bus.context(), zmq::socket_type::rep);
        socket.set(zmq::sockopt::linger, 0);
        PresentBusKeys(socket);
        socket.connect("tcp://127.0.0.1:" + std::to_string(broker->serverRecvPort()));
        for (const auto& reply : replies) {
            zmq::message_t request;
            if (!socket.recv(request))
                return;
            socket.send(zmq::buffer(reply), zmq::send_flags::none);
        }
    });
    for (std::size_t i = 0; i < replies.size(); ++i)
        EXPECT_THROW(call(broker->clientSendPort(), "x"), TTransportException) << i;
    server.join();
}

TEST(PostwayBrokerQueue, CallMadeBeforeTheServerConnectsIsServedOnceItDoes)
{
    BusContext bus;
    const std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, 0, 0, 0);
    ASSERT_NE(broker, nullptr);
    std::string reply;
    std::thread caller([&] { Exec([&] { reply = call(broker->clientSendPort(), "early"); }); });
    // Give the call time to reach the broker first; the test holds either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
        caller.join();
    }
    EXPECT_EQ(reply, "echo:early");
}

// A server of the broker's own process reaches it in process; one on another context (as in another
// program) still comes in over loopback TCP, with the keys, and is served alike.
TEST(PostwayServerRoad, ServersOnTheBrokersContextAndOnAnotherAreBothServed)
{
    for (const bool otherContext : { false, true }) {
        SCOPED_TRACE(otherContext ? "another context" : "the broker's context");
        BusContext bus;
        const std::unique_ptr<ServerToClients> broker = Postway::StartUpCS(0, 0, 0, 0);
        ASSERT_NE(broker, nullptr);
        zmq::context_t other(1, 1023);
        if (otherContext)
            Postway::Init(&other);
        {
            ServerThread server(std::make_shared<ScriptedProcessor>(), broker->serverRecvPort());
            EXPECT_EQ(call(broker->clientSendPort(), "first"), "echo:first");
            EXPECT_EQ(call(broker->clientSendPort(), "second"), "echo:second");
            server.server().stop();
            EXPECT_TRUE(server.waitUntilServeReturned());
        }
        Postway::Init(&bus.context());
    }
}
