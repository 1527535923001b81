#include "postway/subscriber.h"

#include "loopback.h"
#include "postway/bus_authentication.h"
#include "postway/postway.h"
#include "wake_signal.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace PostwayNameSpace {

// What the subscriber's thread uses, shared with it so that the thread may outlive a Subscriber destroyed
// from inside its own callback.
struct Subscription
{
    std::string name;
    int port = 0;
    Subscriber::Callback callback;
    zmq::socket_t socket;
    // False until the socket presents the secret and is connected.
    bool joined = false;
    WakeSignal stopSignal;
    std::atomic<bool> stopRequested { false };
};

namespace {

// How often a subscriber made before the bus secret existed looks for it again.
constexpr long kSecretRetryMs = 200;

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

// The launcher subscribes before it starts the agent, which makes the secret: until it exists the
// subscriber stays unconnected and joins as soon as it appears.
void joinWhenSecretExists(Subscription& subscription)
{
    if (subscription.joined || !PresentBusSecret(subscription.socket))
        return;
    subscription.socket.connect(loopback::endpoint(subscription.port));
    subscription.joined = true;
}

void listen(const std::shared_ptr<Subscription>& subscription)
{
    std::string failure;
    try {
        while (!subscription->stopRequested) {
            if (!subscription->joined) {
                zmq_pollitem_t stop[] = { { nullptr, subscription->stopSignal.fd(), ZMQ_POLLIN, 0 } };
                if (!loopback::poll(stop, 1, kSecretRetryMs)) {
                    failure = zmq_strerror(zmq_errno());
                    break;
                }
                joinWhenSecretExists(*subscription);
                continue;
            }
            zmq_pollitem_t items[] = {
                { subscription->socket.handle(), 0, ZMQ_POLLIN, 0 },
                { nullptr, subscription->stopSignal.fd(), ZMQ_POLLIN, 0 },
            };
            if (!loopback::poll(items, 2, -1)) {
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

bool Subscriber::Start(int port, const std::string& name, Callback callback)
{
    zmq::context_t* context = context_ ? context_ : Postway::GetContext();
    if (subscription_ || !context || !callback)
        return false;
    auto subscription = std::make_shared<Subscription>();
    if (subscription->stopSignal.fd() < 0)
        return false;
    try {
        zmq::socket_t socket(*context, zmq::socket_type::sub);
        socket.set(zmq::sockopt::linger, 0);
        socket.set(zmq::sockopt::subscribe, name);
        subscription->socket = std::move(socket);
        subscription->port = port;
        joinWhenSecretExists(*subscription);
    } catch (const zmq::error_t&) {
        return false;
    }
    subscription->name = name;
    subscription->callback = std::move(callback);
    subscription_ = subscription;
    thread_ = std::thread(listen, subscription);
    return true;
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
