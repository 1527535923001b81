#include "postway/subscriber.h"

#include "loopback.h"
#include "postway/bus_authentication.h"
#include "postway/postway.h"
#include "wake_signal.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

namespace PostwayNameSpace {

// What the subscriber's thread uses, shared with it so that the thread may outlive a Subscriber destroyed
// from inside its own callback.
struct Subscription
{
    zmq::context_t* context = nullptr;
    std::string name;
    int port = 0;
    Subscriber::PortSource portSource;
    Subscriber::Callback callback;
    // Connected and presenting the keys; null until the keys exist.
    zmq::socket_t socket;
    WakeSignal stopSignal;
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> reconnectRequested { false };
};

namespace {

// How often a subscriber made before the bus keys existed looks for them again.
constexpr long kKeyRetryMs = 200;
// How often a joined subscriber reads the port again and looks for a reconnection asked for.
constexpr long kPortLookMs = 500;

bool isForName(const std::vector<zmq::message_t>& parts, const std::string& name)
{
    return parts.size() == 2 && parts[0].size() == name.size()
        && std::memcmp(parts[0].data(), name.data(), name.size()) == 0;
}

void deliver(const Subscriber::Callback& callback, const char* data, std::size_t size, bool ended)
{
    void* reserved = nullptr;
    unsigned int reservedSize = 0;
    try {
        callback(data, static_cast<unsigned int>(size), ended, reserved, reservedSize);
    } catch (...) {
        // A failing receiver must not end the subscription for the messages after this one.
    }
}

// Reads one whole message and hands its payload on when it is for this subscriber.
void receiveOne(Subscription& subscription)
{
    std::vector<zmq::message_t> parts;
    do {
        zmq::message_t part;
        if (!subscription.socket.recv(part, zmq::recv_flags::dontwait))
            return;
        parts.push_back(std::move(part));
    } while (parts.back().more());

    if (isForName(parts, subscription.name))
        deliver(subscription.callback, parts[1].data<char>(), parts[1].size(), false);
}

// A fresh socket, with the keys read now, in place of the one before. The launcher subscribes before it
// starts the agent, which makes the keys: until they exist the subscription keeps what it has (nothing at
// first) and is joined again later. Throws zmq::error_t when the context has ended.
void join(Subscription& subscription, int port)
{
    zmq::socket_t socket(*subscription.context, zmq::socket_type::sub);
    socket.set(zmq::sockopt::linger, 0);
    socket.set(zmq::sockopt::subscribe, subscription.name);
    if (!PresentBusKeys(socket))
        return;
    socket.connect(loopback::endpoint(port));
    subscription.socket = std::move(socket);
    subscription.port = port;
}

int currentPort(const Subscription& subscription)
{
    return subscription.portSource ? subscription.portSource() : subscription.port;
}

void listen(const std::shared_ptr<Subscription>& subscription)
{
    using Clock = std::chrono::steady_clock;
    std::string failure;
    Clock::time_point nextLook = Clock::now();
    try {
        while (!subscription->stopRequested) {
            const bool joined = subscription->socket.handle() != nullptr;
            if (!joined || Clock::now() >= nextLook) {
                const int port = currentPort(*subscription);
                if (!joined || port != subscription->port || subscription->reconnectRequested.exchange(false))
                    join(*subscription, port);
                nextLook = Clock::now() + std::chrono::milliseconds(kPortLookMs);
                if (subscription->socket.handle() == nullptr) {
                    zmq_pollitem_t stop[] = { { nullptr, subscription->stopSignal.fd(), ZMQ_POLLIN, 0 } };
                    if (!loopback::poll(stop, 1, kKeyRetryMs)) {
                        failure = zmq_strerror(zmq_errno());
                        break;
                    }
                    continue;
                }
            }
            zmq_pollitem_t items[] = {
                { subscription->socket.handle(), 0, ZMQ_POLLIN, 0 },
                { nullptr, subscription->stopSignal.fd(), ZMQ_POLLIN, 0 },
            };
            if (!loopback::poll(items, 2, kPortLookMs)) {
                failure = zmq_strerror(zmq_errno());
                break;
            }
            if (items[0].revents & ZMQ_POLLIN)
                receiveOne(*subscription);
        }
    } catch (const zmq::error_t& error) {
        failure = error.what();
    }
    // Closed here, so that destroying the context, which waits for every socket, can finish.
    subscription->socket.close();
    if (!subscription->stopRequested)
        deliver(subscription->callback, failure.c_str(), failure.size(), true);
}

} // namespace

Subscriber::Subscriber(zmq::context_t* context)
    : context_(context)
{
}

Subscriber::~Subscriber()
{
    Stop();
    if (thread_.joinable())
        thread_.join();
}

void Subscriber::FollowPort(PortSource currentPort)
{
    portSource_ = std::move(currentPort);
}

bool Subscriber::Start(int port, const std::string& name, Callback callback)
{
    zmq::context_t* context = context_ ? context_ : Postway::GetContext();
    if (subscription_ || !context || !callback)
        return false;
    auto subscription = std::make_shared<Subscription>();
    if (subscription->stopSignal.fd() < 0)
        return false;
    subscription->context = context;
    subscription->name = name;
    subscription->port = port;
    subscription->portSource = portSource_;
    try {
        // Makes a socket even without keys, so that a context that cannot make sockets fails the start.
        join(*subscription, port);
    } catch (const zmq::error_t&) {
        return false;
    }
    subscription->callback = std::move(callback);
    subscription_ = subscription;
    thread_ = std::thread(listen, subscription);
    return true;
}

void Subscriber::Reconnect()
{
    if (subscription_)
        subscription_->reconnectRequested = true;
}

void Subscriber::Stop()
{
    if (!subscription_ || subscription_->stopRequested.exchange(true))
        return;
    subscription_->stopSignal.raise();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else if (thread_.joinable())
        thread_.join();
}

} // namespace PostwayNameSpace
