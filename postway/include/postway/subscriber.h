#pragma once

#include <zmq.hpp>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace PostwayNameSpace {

struct Subscription;

// Receives the notices published to one name: a SUB socket connected to the broker's client-receive port,
// read by a thread of its own. Only two-frame messages whose first frame is exactly the name are delivered
// (ZeroMQ's own filter matches prefixes, so "1" would also get the messages for "12"). Only the agent can
// publish to it (see bus_authentication.h).
class Subscriber
{
public:
    // Runs on the subscriber's thread. For each notice: its payload, its size and ended == false. Once,
    // with ended == true and a reason text, when the subscription ends by itself (the context was
    // destroyed or the socket failed) rather than by Stop(). The last two arguments are reserved: the bus
    // passes null and 0 and does not read them back.
    using Callback = std::function<void(
        const char* data, unsigned int size, bool ended, void*& reserved, unsigned int& reservedSize)>;

    // A null context means the bus's context (Postway::GetContext()) at Start.
    explicit Subscriber(zmq::context_t* context);
    // Stops, as Stop() does.
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // Where to read the broker's port again, before Start. A restarted agent that found its ports taken
    // binds others and stores them: every 500 ms, on its own thread, the subscriber reads the port and
    // connects anew when it moved.
    using PortSource = std::function<int()>;
    void FollowPort(PortSource currentPort);

    // Once per subscriber, from any thread; false when there is no context, the socket cannot be made,
    // or it was started before. The socket presents the bus keys read now; when there are none yet, the
    // subscriber looks for them every 200 ms and joins once they exist.
    bool Start(int port, const std::string& name, Callback callback);
    // Any thread, after Start: within 500 ms the subscriber drops its connection and connects anew, with
    // the keys and (when it follows one) the port read then. For an agent that was started again: ZeroMQ
    // gives up on an address for good once a handshake there failed, as it does with a stranger that held
    // the port while no agent ran.
    void Reconnect();
    // Any thread, also from inside the callback (then it does not wait for the thread) and after the
    // context is gone. Later calls do nothing.
    void Stop();

private:
    zmq::context_t* context_;
    PortSource portSource_;
    std::shared_ptr<Subscription> subscription_;
    std::thread thread_;
};

} // namespace PostwayNameSpace
