/*
 * Exercises the broker's publish path: [name, payload] messages pushed to its server-send port
 * reach the Subscribers on its client-receive port whose name equals the first frame. Each fixture
 * test starts a broker on a BusContext and subscribes through into(), which records payloads in an
 * Inbox. subscribed() then publishes probes until one arrives, because a subscription only counts
 * once it reaches the broker, and received() drops the probes again. The remaining tests check
 * Start and Stop rules and that subscribers and senders end, rather than hang, when their context
 * or broker is gone.
 */
#include "bus_fixture.h"

#include "postway/postway.h"
#include "postway/sender.h"
#include "postway/server_to_clients.h"
#include "postway/subscriber.h"

#include <gtest/gtest.h>

using namespace PostwayNameSpace;
using namespace bus_test;

namespace {

// Sender's socket type; 8 is the value of ZMQ_PUSH in zmq.h.
constexpr int kPush = 8;

Subscriber::Callback into(Inbox& inbox)
{
    // The ending call (ended true) is ignored, so the inbox holds only payloads.
    return [&inbox](const char* data, unsigned int size, bool ended, void*&, unsigned int&) {
        if (!ended)
            inbox.put(std::string(data, size));
    };
}

bool publish(int port, const std::vector<std::string>& frames)
{
    // A fresh Sender for each publish, so successive publish() calls share no connection and no
    // ordering.
    Sender sender(Postway::GetContext(), kPush, port, L"");
    return sender.SendMsg(frames, -1, {});
}

class PostwayPubSub : public ::testing::Test
{
protected:
    void SetUp() override
    {
        broker = Postway::StartUpCS(0, 0, 0, 0);
        ASSERT_NE(broker, nullptr);
    }
    // A subscription only sees what is published after it has reached the broker: probe until it has,
    // then forget the probes.
    ::testing::AssertionResult subscribed(const std::string& name, Inbox& inbox)
    {
        const auto giveUpAt = std::chrono::steady_clock::now() + kPatience;
        // Any probe that arrives proves the subscription; probes go out every 20 ms until then or
        // until kPatience runs out.
        while (inbox.texts().empty() && std::chrono::steady_clock::now() < giveUpAt) {
            publish(broker->serverSendPort(), { name, "probe" });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Checked again because the loop also ends on timeout.
        if (inbox.texts().empty())
            return ::testing::AssertionFailure() << "subscription to " << name << " never arrived";
        return ::testing::AssertionSuccess();
    }

    // Payloads after the probes.
    static std::vector<std::string> received(Inbox& inbox)
    {
        std::vector<std::string> texts;
        for (const auto& text : inbox.texts()) {
            // Filters by text, so a payload that is literally "probe" would be dropped as well.
            if (text != "probe")
                texts.push_back(text);
        }
        return texts;
    }

    BusContext bus;
    std::unique_ptr<ServerToClients> broker;
};

} // namespace

TEST_F(PostwayPubSub, TargetIsMatchedExactly)
{
    Inbox one, twelve;
    Subscriber subscriberOne(nullptr), subscriberTwelve(nullptr);
    ASSERT_TRUE(subscriberOne.Start(broker->clientRecvPort(), "1", into(one)));
    ASSERT_TRUE(subscriberTwelve.Start(broker->clientRecvPort(), "12", into(twelve)));
    ASSERT_TRUE(subscribed("1", one));
    ASSERT_TRUE(subscribed("12", twelve));

    // One sender keeps the order: when the last message for a name has arrived, so has everything before it.
    Sender sender(Postway::GetContext(), kPush, broker->serverSendPort(), L"");
    EXPECT_TRUE(sender.SendMsg({ "12", "closeApp for 12" }, -1, {}));
    // An empty name matches no subscriber.
    EXPECT_TRUE(sender.SendMsg({ "", "to nobody" }, -1, {}));
    EXPECT_TRUE(sender.SendMsg({ "1", "for 1" }, -1, {}));
    EXPECT_TRUE(sender.SendMsg({ "12", "last for 12" }, -1, {}));

    ASSERT_TRUE(one.waitFor("for 1"));
    ASSERT_TRUE(twelve.waitFor("last for 12"));
    // "for 1" alone reaches "1": the messages for "12" do not reach the subscriber of its prefix.
    EXPECT_EQ(received(one), std::vector<std::string> { "for 1" });
    // Both messages for "12" arrive in the order they were sent.
    EXPECT_EQ(received(twelve), (std::vector<std::string> { "closeApp for 12", "last for 12" }));
}

TEST_F(PostwayPubSub, TwoSubscribersOfOneNameBothReceive)
{
    Inbox first, second;
    Subscriber a(nullptr), b(nullptr);
    // Both subscribers use one name; each must get its own copy of the message.
    ASSERT_TRUE(a.Start(broker->clientRecvPort(), "KV_LAUNCHER_NAME", into(first)));
    ASSERT_TRUE(b.Start(broker->clientRecvPort(), "KV_LAUNCHER_NAME", into(second)));
    ASSERT_TRUE(subscribed("KV_LAUNCHER_NAME", first));
    ASSERT_TRUE(subscribed("KV_LAUNCHER_NAME", second));

    EXPECT_TRUE(publish(broker->serverSendPort(), { "KV_LAUNCHER_NAME", "closeLauncher" }));
    ASSERT_TRUE(first.waitFor("closeLauncher"));
    ASSERT_TRUE(second.waitFor("closeLauncher"));
    EXPECT_EQ(received(first), std::vector<std::string> { "closeLauncher" });
    EXPECT_EQ(received(second), std::vector<std::string> { "closeLauncher" });
}

TEST_F(PostwayPubSub, OnlyTwoFrameMessagesAreDelivered)
{
    Inbox inbox;
    Subscriber subscriber(nullptr);
    ASSERT_TRUE(subscriber.Start(broker->clientRecvPort(), "7", into(inbox)));
    ASSERT_TRUE(subscribed("7", inbox));

    Sender sender(Postway::GetContext(), kPush, broker->serverSendPort(), L"");
    // Three frames and then one frame, both expected to be dropped.
    EXPECT_TRUE(sender.SendMsg({ "7", "a", "b" }, -1, {}));
    EXPECT_TRUE(sender.SendMsg({ "7" }, -1, {}));
    EXPECT_TRUE(sender.SendMsg({ "7", "two frames" }, -1, {}));
    // Sent last on the same sender, so once it is in, any delivered earlier message would be in
    // too.
    ASSERT_TRUE(inbox.waitFor("two frames"));
    EXPECT_EQ(received(inbox), std::vector<std::string> { "two frames" });
}

TEST_F(PostwayPubSub, StopIsIdempotentAndStartOnlyOnce)
{
    Inbox inbox;
    Subscriber subscriber(nullptr);
    ASSERT_TRUE(subscriber.Start(broker->clientRecvPort(), "3", into(inbox)));
    // A second Start on a running subscriber is refused.
    EXPECT_FALSE(subscriber.Start(broker->clientRecvPort(), "3", into(inbox)));
    subscriber.Stop();
    subscriber.Stop();

    Subscriber neverStarted(nullptr);
    // Stop on a subscriber that was never started must simply return.
    neverStarted.Stop();
}

TEST_F(PostwayPubSub, StopFromInsideTheCallback)
{
    Inbox inbox;
    auto subscriber = std::make_unique<Subscriber>(nullptr);
    Subscriber* self = subscriber.get();
    ASSERT_TRUE(subscriber->Start(
        broker->clientRecvPort(), "4", [&](const char* data, unsigned int size, bool, void*&, unsigned int&) {
            // Stop from the subscriber's own thread, before its put(); the put still has to reach
            // the inbox safely.
            self->Stop();
            inbox.put(std::string(data, size));
        }));
    ASSERT_TRUE(subscribed("4", inbox));
    // Destroyed after stopping itself from inside its callback.
    subscriber.reset();
}

TEST(PostwaySubscriberShutdown, ContextDestroyedUnderARunningSubscriber)
{
    Inbox endings;
    Subscriber subscriber(nullptr);
    {
        // The context dies while the subscriber runs against a port that refuses connections.
        BusContext bus;
        ReservedPort nobody(false);
        ASSERT_TRUE(subscriber.Start(
            nobody.port(), "5", [&](const char* data, unsigned int size, bool ended, void*&, unsigned int&) {
                if (ended)
                    endings.put(std::string(data, size));
            }));
    }
    ASSERT_TRUE(endings.waitForCount(1));
    // The ending call carries a non-empty text.
    EXPECT_FALSE(endings.texts().front().empty());
    // Stop still works, twice, after its context is gone.
    subscriber.Stop();
    subscriber.Stop();
}

TEST(PostwaySenderShutdown, PendingPublishToDeadBrokerDoesNotHoldTheContext)
{
    ReservedPort nobody(false);
    // A context of its own, not handed to Postway.
    zmq::context_t context(1, 1023);
    bool reported = false;
    {
        Sender sender(&context, kPush, nobody.port(), L"");
        // The send is reported as done even though no broker ever takes it.
        EXPECT_TRUE(sender.SendMsg({ "1", "lost" }, -1, [&](bool sent) { reported = sent; }));
    }
    EXPECT_TRUE(reported);
    const auto start = std::chrono::steady_clock::now();
    // Closing must not wait on the message that cannot be delivered.
    context.close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPatience);
}

TEST(PostwaySenderShutdown, NoContextMeansNoSender)
{
    // Without a context the sender is invalid, and SendMsg both returns false and reports false.
    Sender sender(nullptr, kPush, 1, L"");
    EXPECT_FALSE(sender.isValid());
    bool reported = true;
    EXPECT_FALSE(sender.SendMsg({ "1", "x" }, -1, [&](bool sent) { reported = sent; }));
    EXPECT_FALSE(reported);
}
