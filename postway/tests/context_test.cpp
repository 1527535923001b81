#include "bus_fixture.h"

#include "postway/postway.h"

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace PostwayNameSpace;
using namespace bus_test;

// A thread making a socket holds the bus's context: the program ending its bus (Init(nullptr), then the
// context goes) waits until the socket is made, and later holds find no context.
TEST(PostwayContext, EndingTheBusWaitsForASocketBeingMade)
{
    BusContext bus;
    std::promise<void> holding;
    std::promise<void> release;
    std::thread maker([&, released = release.get_future()] {
        const Postway::ContextHold hold;
        EXPECT_EQ(hold.context(), &bus.context());
        holding.set_value();
        released.wait();
        zmq::socket_t socket(*hold.context(), zmq::socket_type::push);
        socket.set(zmq::sockopt::linger, 0);
    });
    holding.get_future().wait();

    std::atomic<bool> ended { false };
    std::thread ender([&] {
        Postway::Init(nullptr);
        ended = true;
    });
    // Generous: an ending that does not wait is done within microseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(ended) << "the bus's context was let go while a socket was being made on it";
    release.set_value();
    maker.join();
    ender.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(Postway::ContextHold().context(), nullptr);
    EXPECT_EQ(Postway::GetContext(), nullptr);
}
