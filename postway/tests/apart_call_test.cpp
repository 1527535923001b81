#include "bus_fixture.h"

#include "postway/postway.h"
#include "postway/server_to_clients.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

using namespace PostwayNameSpace;
using namespace bus_test;

namespace {

// The real broker with a scripted server that sets apart the requests starting with "held"; those wait
// until the test lets them go.
class PostwayApart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        broker = Postway::StartUpCS(0, 0, 0, 0);
        ASSERT_NE(broker, nullptr);
        auto processor = std::make_shared<ScriptedProcessor>([this](const std::string& request) {
            if (request.rfind("held", 0) != 0)
                return;
            std::unique_lock<std::mutex> lock(mutex_);
            begun_.push_back(request);
            changed_.notify_all();
            changed_.wait(lock, [this] { return letGo_; });
        });
        server = std::make_unique<ServerThread>(processor, broker->serverRecvPort(),
            [](std::string_view frame) { return frame.find("held") != std::string_view::npos; });
    }
    void TearDown() override { letGo(); }

    std::future<std::string> callLater(const std::string& text)
    {
        const int port = broker->clientSendPort();
        return std::async(std::launch::async, [port, text] { return call(port, text); });
    }
    bool waitUntilBegun(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return begun_.size() >= count; });
    }
    std::vector<std::string> begun()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return begun_;
    }
    void letGo()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        letGo_ = true;
        changed_.notify_all();
    }

    BusContext bus;
    std::unique_ptr<ServerToClients> broker;

private:
    std::mutex mutex_; // guards the two members below
    std::vector<std::string> begun_;
    bool letGo_ = false;
    std::condition_variable changed_;

protected:
    // Last, so that it stops before the members its processor uses go.
    std::unique_ptr<ServerThread> server;
};

// Requests set apart wait one behind the other, the others are answered meanwhile; each gets its own reply.
TEST_F(PostwayApart, TheCallsBehindAHeldRequestAreAnsweredMeanwhile)
{
    std::future<std::string> first = callLater("held 1");
    ASSERT_TRUE(waitUntilBegun(1));
    EXPECT_EQ(call(broker->clientSendPort(), "next"), "echo:next");
    std::future<std::string> second = callLater("held 2");
    EXPECT_EQ(call(broker->clientSendPort(), "after"), "echo:after");
    EXPECT_EQ(begun(), (std::vector<std::string> { "held 1" }));

    letGo();
    EXPECT_EQ(first.get(), "echo:held 1");
    EXPECT_EQ(second.get(), "echo:held 2");
    EXPECT_EQ(begun(), (std::vector<std::string> { "held 1", "held 2" }));
}

// As the agent ends while a request set apart is under way: its reply still gets out before serve() returns.
TEST_F(PostwayApart, AStopStillAnswersTheRequestUnderWay)
{
    std::future<std::string> held = callLater("held");
    ASSERT_TRUE(waitUntilBegun(1));
    server->server().stop();
    letGo();
    EXPECT_EQ(held.get(), "echo:held");
    EXPECT_TRUE(server->waitUntilServeReturned());
}

} // namespace
