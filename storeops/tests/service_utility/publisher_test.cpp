#include "support/bus_listener.h"

#include <storeops/sender.h>

#include <postway/postway.h>
#include <toolbox/ipc_define/publish_msg.h>

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using storeops::Sender;
using toolbox::ipc_define::PublishMsg;

TEST(Sender, PublishesTwoFramesToThePortTablesServerSendPort)
{
    BusListener bus;
    PublishMsg message(QStringLiteral("changeLauncherToForeground"));
    ASSERT_TRUE(Sender::publishData(QStringLiteral("KV_LAUNCHER_NAME"), message));
    EXPECT_EQ(bus.next(), (std::vector<std::string> { "KV_LAUNCHER_NAME", message.toStdString() }));

    ASSERT_TRUE(Sender::publishData(12, message));
    EXPECT_EQ(bus.next(), (std::vector<std::string> { "12", message.toStdString() }));
}

TEST(Sender, TargetsAndPayloadsTravelAsUtf8)
{
    BusListener bus;
    Sender sender(bus.port());
    ASSERT_TRUE(sender.sendData(std::string("面馆"), std::string("{\"名\":1}")));
    EXPECT_EQ(bus.next(), (std::vector<std::string> { "面馆", "{\"名\":1}" }));
}

// Print completions publish on their own threads, also while the agent ends its bus: Init(nullptr), then
// the context goes. No completion's sender may make its socket on a context already destroyed. More
// threads than cores make senders through many lives of the bus, so that now and then one is held up
// between finding the context and making its socket while the context ends; the sanitized build reports
// a sender that then touches the freed context.
TEST(Sender, SendersMadeWhileTheBusEndsNeverTouchAnEndedContext)
{
    constexpr int kBusLives = 200;
    const int threads = 2 * static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    const int port = 1; // nothing listens: making the sender is what races the bus's end
    std::atomic<bool> running { true };
    std::atomic<long> made { 0 };
    std::vector<std::thread> completions;
    for (int i = 0; i < threads; ++i) {
        completions.emplace_back([&] {
            while (running) {
                Sender sender(port);
                ++made;
            }
        });
    }
    for (int life = 0; life < kBusLives; ++life) {
        auto context = std::make_unique<zmq::context_t>(1, 1023);
        PostwayNameSpace::Postway::Init(context.get());
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        PostwayNameSpace::Postway::Init(nullptr);
        context.reset();
    }
    running = false;
    for (std::thread& completion : completions)
        completion.join();
    EXPECT_GT(made.load(), 0);
}
