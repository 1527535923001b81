#include "fake_service.h"

#include "postway/exec.h"
#include "postway/postway.h"
#include "postway/server_to_clients.h"
#include "postway/tzmq_client_private.h"
#include "postway/tzmq_server.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace PostwayNameSpace;
using apache::thrift::TApplicationException;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TTransportException;

namespace {

// The agent's side as it runs: the real broker on kernel-chosen loopback ports and the generated processor
// over a fake handler, served on a thread of its own.
class IpcOverBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Postway::Init(&context);
        broker = Postway::StartUpCS(0, 0, 0, 0);
        ASSERT_NE(broker, nullptr);
        auto processor
            = std::make_shared<ThriftHandler::ServiceProcessor>(std::make_shared<ipc_test::FakeService>());
        server = std::make_unique<TZmqServer>(processor, broker->serverSendPort(), broker->serverRecvPort());
        server->SetAsyn(true);
        serving = std::thread([this] { server->serve(); });
    }
    void TearDown() override
    {
        if (server) {
            server->stop();
            serving.join();
        }
        broker.reset();
        Postway::Init(nullptr);
    }

    // One call the way the client programs make it: a fresh transport, run inside Exec.
    bool callAgent(const std::function<void(ThriftHandler::ServiceClient&)>& body)
    {
        return Exec([&] {
            auto transport = std::make_shared<TZmqClientPrivate>(broker->clientSendPort(), 5566);
            auto protocol = std::make_shared<TBinaryProtocol>(transport);
            transport->open();
            transport->SetTimeout(10000);
            ThriftHandler::ServiceClient client(protocol);
            body(client);
            transport->close();
        });
    }

    bool request(const std::string& text, std::string& reply)
    {
        return callAgent([&](ThriftHandler::ServiceClient& client) { client.requeset(reply, text); });
    }

    zmq::context_t context { 1, 1023 };
    std::unique_ptr<ServerToClients> broker;
    std::unique_ptr<TZmqServer> server;
    std::thread serving;
};

// The exception a failed call threw, as "type:message", or "" when it did not throw one.
std::string applicationError(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TApplicationException& exception) {
        return std::to_string(exception.getType()) + ":" + exception.what();
    }
    return {};
}

} // namespace

TEST_F(IpcOverBus, RoundTrip)
{
    std::string reply;
    EXPECT_TRUE(request("{\"method\":\"getVersion\"}", reply));
    EXPECT_EQ(reply, "reply:{\"method\":\"getVersion\"}");
}

TEST_F(IpcOverBus, FailedCallsLeaveTheNextCallWorking)
{
    std::string error;
    // The handler throws a standard exception: the processor answers with exception type 0.
    EXPECT_TRUE(callAgent([&](ThriftHandler::ServiceClient& client) {
        std::string reply;
        error = applicationError([&] { client.requeset(reply, "bad"); });
    }));
    EXPECT_EQ(error, "0:bad");

    std::string reply;
    EXPECT_TRUE(request("after bad", reply));
    EXPECT_EQ(reply, "reply:after bad");

    // An unknown method: exception type 1.
    EXPECT_TRUE(callAgent([&](ThriftHandler::ServiceClient& client) {
        auto protocol = client.getOutputProtocol();
        protocol->writeMessageBegin("nosuch", apache::thrift::protocol::T_CALL, 0);
        const std::string text = "{}";
        ThriftHandler::Service_requeset_pargs args;
        args.req_msg = &text;
        args.write(protocol.get());
        protocol->writeMessageEnd();
        protocol->getTransport()->flush();
        error = applicationError([&] { client.recv_requeset(reply); });
    }));
    EXPECT_EQ(error, "1:Invalid method name: 'nosuch'");
    EXPECT_TRUE(request("after nosuch", reply));
    EXPECT_EQ(reply, "reply:after nosuch");

    // A non-standard exception: the call fails inside Exec, the reply stays empty.
    reply.clear();
    EXPECT_FALSE(request("odd", reply));
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(request("after odd", reply));
    EXPECT_EQ(reply, "reply:after odd");
}
