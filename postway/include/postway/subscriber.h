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
// (ZeroMQ's own filter matches prefixes, so "1" would also get the messages for "12").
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

    // Once per subscriber, from any thread; false when there is no context, the socket cannot be made,
    // or it was started before. The socket presents the bus secret read now; when there is none yet, the
    // subscriber looks for it every 200 ms and joins once it exists.
    bool Start(int port, const std::string& name, Callback callback);
    // Any thread, also from inside the callback (then it does not wait for the thread) and after the
    // context is gone. Later calls do nothing.
    void Stop();

private:
    zmq::context_t* context_;
    std::shared_ptr<Subscription> subscription_;
    std::thread thread_;
};

} // namespace PostwayNameSpace
