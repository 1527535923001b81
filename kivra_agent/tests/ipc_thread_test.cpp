/*
 * Drives the IPC thread inside a WorkThreadManager over a real ZeroMQ bus on loopback, reaching it
 * with callAgent as a client would. Each fixture test gets four fresh loopback ports in the shared
 * Config and a bus context handed to Postway. TearDown stops the workers and waits for them before
 * clearing Postway's context. The last test runs with no context at all.
 */
#include "support/agent_test_support.h"
#include "support/bus_call.h"

#include "ipc_thread/ipc_thread.h"
#include "thrift_handler/operation_table.h"
#include "thrift_handler/reply_forms.h"
#include "work_thread/work_thread_manager.h"

#include <postway/postway.h>
#include <testsupport/hang_bound.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/request_msg.h>

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <zmq.hpp>

using namespace kivra_agent;
using agent_test::callAgent;
using agent_test::jsonObject;
using ThriftHandler::OperationTable;
using toolbox::ipc_define::RequestMsg;

namespace {

constexpr int kPatienceMs = testsupport::kHangBoundMs;

class IpcThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        toolbox::Config* ports = toolbox::Config::get();
        // Fresh ports for every test, so no bus left bound by another test collides; the port test
        // overrides the client send port after this.
        ports->setServerRecvPort(agent_test::freeLoopbackPort());
        ports->setServerSendPort(agent_test::freeLoopbackPort());
        ports->setClientRecvPort(agent_test::freeLoopbackPort());
        ports->setClientSendPort(agent_test::freeLoopbackPort());
        PostwayNameSpace::Postway::Init(&context);
    }
    void TearDown() override
    {
        // Stopping again is expected: the first test has already stopped the manager from inside a
        // request.
        manager.stop();
        EXPECT_TRUE(manager.waitForDone(kPatienceMs));
        PostwayNameSpace::Postway::Init(nullptr);
    }

    // One I/O thread and room for up to 1023 sockets.
    zmq::context_t context { 1, 1023 };
    WorkThreadManager manager;
};

// The operation "appExiting" stops the workers from inside its own request: its reply must still get out,
// and the IPC thread then ends.
TEST_F(IpcThreadTest, ARequestThatStopsTheWorkersStillGetsItsReply)
{
    // The handler runs on the IPC thread while it serves this very request, so the stop comes
    // before the reply is sent; the test checks that the reply still gets out.
    OperationTable::get().add(QStringLiteral("testStopWorkers"), [this](const RequestMsg& request) {
        manager.stop();
        return ThriftHandler::reply(request, { true });
    });
    ASSERT_TRUE(manager.registerThread(QSharedPointer<WorkThreadIF>(new IPCThread())));
    manager.start();

    const int port = toolbox::Config::get()->clientSendPort();
    // A call before the stop shows the thread is serving: an unknown operation is answered with an
    // error naming it.
    const std::optional<std::string> before
        = callAgent(port, RequestMsg(QStringLiteral("noSuchOperation")).toStdString());
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(
        jsonObject(*before).value("error").toString(), QStringLiteral("Function noSuchOperation not exist"));

    const std::optional<std::string> stopping
        = callAgent(port, RequestMsg(QStringLiteral("testStopWorkers")).toStdString());
    ASSERT_TRUE(stopping.has_value());
    EXPECT_TRUE(jsonObject(*stopping).value("success").toBool());
    // The IPC thread must end on its own once its request has stopped the manager.
    EXPECT_TRUE(manager.waitForDone(kPatienceMs));
    // Served no more.
    EXPECT_FALSE(
        callAgent(port, RequestMsg(QStringLiteral("noSuchOperation")).toStdString(), 300).has_value());
}

// A port taken by someone else is replaced by the bus; the table then holds the port really bound, so a
// client reading it reaches the agent.
TEST_F(IpcThreadTest, TheTableHoldsThePortsReallyBound)
{
    const int taken = agent_test::freeLoopbackPort();
    zmq::context_t otherContext(1, 16);
    // The squatter binds with a context of its own, so the agent's bind to this port fails.
    zmq::socket_t squatter(otherContext, zmq::socket_type::rep);
    // Linger 0 keeps closing the squatter from waiting on unsent messages.
    squatter.set(zmq::sockopt::linger, 0);
    squatter.bind("tcp://127.0.0.1:" + std::to_string(taken));
    toolbox::Config::get()->setClientSendPort(taken);

    ASSERT_TRUE(manager.registerThread(QSharedPointer<WorkThreadIF>(new IPCThread())));
    manager.start();
    QDeadlineTimer deadline(kPatienceMs);
    // The thread writes the port it really bound back into Config; polling until it differs from
    // the taken one shows the replacement, and the deadline keeps a failed one from hanging the
    // test.
    while (toolbox::Config::get()->clientSendPort() == taken && !deadline.hasExpired())
        QThread::msleep(20);
    const int bound = toolbox::Config::get()->clientSendPort();
    ASSERT_NE(bound, taken);
    const std::optional<std::string> answer
        = callAgent(bound, RequestMsg(QStringLiteral("noSuchOperation")).toStdString());
    ASSERT_TRUE(answer.has_value());
    // Any reply, here a failure for an unknown operation, proves the new port reaches the agent.
    EXPECT_FALSE(jsonObject(*answer).value("success").toBool());
}

TEST(IpcThreadWithoutBusTest, NoBusContextEndsTheWorkerWithALogLine)
{
    // Without a bus context the IPC thread cannot set up its sockets.
    PostwayNameSpace::Postway::Init(nullptr);
    agent_test::LogCapture log;
    IPCThread ipc;
    ipc.run(); // returns at once
    EXPECT_TRUE(log.all().contains(QStringLiteral("msg bus init failed"))) << log.all().toStdString();
    ipc.stop();
}

} // namespace
