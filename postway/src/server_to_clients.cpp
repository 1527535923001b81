#include "postway/server_to_clients.h"

#include "loopback.h"
#include "postway/bus_authentication.h"
#include "wake_signal.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace PostwayNameSpace {

namespace {

using Clock = std::chrono::steady_clock;

// A previous agent of this user may still be closing its sockets: its ports come free within a few seconds.
constexpr auto kTakenPortRetry = std::chrono::seconds(3);
constexpr auto kTakenPortPause = std::chrono::milliseconds(100);
// A handshake on loopback takes milliseconds.
constexpr long kHolderHandshakeMs = 300;
// Long enough for the reply to the request that stopped the agent to leave the broker.
constexpr auto kStopGrace = std::chrono::milliseconds(300);
constexpr int kLingerMs = 300;

// Whether the broker on the port is one of this user's (a previous agent still closing): only such a broker
// completes a handshake with the bus keys. Another account's agent, or anything else, never does.
bool heldByThisUsersBroker(zmq::context_t& context, int port)
{
    try {
        zmq::socket_t probe(context, zmq::socket_type::dealer);
        probe.set(zmq::sockopt::linger, 0);
        // Writable only once a handshake is complete.
        probe.set(zmq::sockopt::immediate, true);
        if (!PresentBusKeys(probe))
            return false;
        probe.connect(loopback::endpoint(port));
        zmq_pollitem_t item { probe.handle(), 0, ZMQ_POLLOUT, 0 };
        return loopback::poll(&item, 1, kHolderHandshakeMs) && (item.revents & ZMQ_POLLOUT) != 0;
    } catch (const zmq::error_t&) {
        return false;
    }
}

// Binds the port, or a free one when it stays taken: waiting for it while it may come free (worthWaiting,
// asked once it is found taken), else at once.
int bindPreferring(
    zmq::socket_t& socket, int port, Clock::time_point giveUpAt, const std::function<bool()>& worthWaiting)
{
    while (true) {
        const int bound = loopback::bind(socket, port);
        if (bound > 0 || port == 0)
            return bound;
        if (zmq_errno() != EADDRINUSE)
            return -1;
        if (Clock::now() >= giveUpAt || !worthWaiting())
            return loopback::bind(socket, 0);
        std::this_thread::sleep_for(kTakenPortPause);
    }
}

// Moves one whole multipart message; false when none was waiting. A message the target cannot take now is
// dropped rather than stalling every other message (a caller then times out). Throws zmq::error_t when the
// context has ended.
bool relayOne(zmq::socket_t& from, zmq::socket_t& to)
{
    std::vector<zmq::message_t> parts;
    do {
        zmq::message_t part;
        if (!from.recv(part, zmq::recv_flags::dontwait))
            return !parts.empty();
        parts.push_back(std::move(part));
    } while (parts.back().more());

    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto flags = i + 1 < parts.size() ? zmq::send_flags::sndmore | zmq::send_flags::dontwait
                                                : zmq::send_flags::dontwait;
        if (!to.send(parts[i], flags))
            break;
    }
    return true;
}

bool hasRoom(zmq::socket_t& socket)
{
    return (socket.get(zmq::sockopt::events) & ZMQ_POLLOUT) != 0;
}

// Drains what is waiting, up to a burst, so that one wake of the poll moves every ready message while the
// other sockets still get their turn. With waitForRoom, messages stay queued at the source once the target
// has no room (the DEALER while no server is connected).
void relay(zmq::socket_t& from, zmq::socket_t& to, bool waitForRoom = false)
{
    constexpr int kBurst = 64;
    for (int moved = 0; moved < kBurst && (!waitForRoom || hasRoom(to)) && relayOne(from, to); ++moved) { }
}

long millisecondsUntil(Clock::time_point when)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return left > 0 ? left : 0;
}

} // namespace

ServerToClients::ServerToClients(zmq::context_t& context)
    : router_(context, zmq::socket_type::router)
    , dealer_(context, zmq::socket_type::dealer)
    , pull_(context, zmq::socket_type::pull)
    , pub_(context, zmq::socket_type::pub)
    , stopSignal_(std::make_unique<WakeSignal>())
{
}

ServerToClients::~ServerToClients()
{
    if (!stopRequested_)
        closeAtOnce_ = true;
    Stop();
    if (thread_.joinable())
        thread_.join();
}

std::unique_ptr<ServerToClients> ServerToClients::start(
    zmq::context_t& context, int serverRecvPort, int clientSendPort, int serverSendPort, int clientRecvPort)
{
    std::unique_ptr<ServerToClients> broker;
    try {
        broker.reset(new ServerToClients(context));
        for (zmq::socket_t* socket : { &broker->router_, &broker->dealer_, &broker->pull_, &broker->pub_ }) {
            socket->set(zmq::sockopt::linger, kLingerMs);
            // Before any bind: a peer must never reach an unguarded port.
            if (!GuardBusServer(context, *socket))
                return nullptr;
        }
    } catch (const zmq::error_t&) {
        return nullptr;
    }
    if (broker->stopSignal_->fd() < 0)
        return nullptr;

    // Only this user's own broker can be on the way out: anyone else's keeps its ports, and the programs
    // follow the ports stored in the table, so waiting for them would only hold the agent's start up.
    // Asked of the port the clients call, the first time a port is found taken.
    std::optional<bool> ownBrokerClosing;
    const auto worthWaiting = [&] {
        if (!ownBrokerClosing)
            ownBrokerClosing = clientSendPort > 0 && heldByThisUsersBroker(context, clientSendPort);
        return *ownBrokerClosing;
    };
    const auto giveUpAt = Clock::now() + kTakenPortRetry;
    broker->serverRecvPort_ = bindPreferring(broker->dealer_, serverRecvPort, giveUpAt, worthWaiting);
    broker->clientSendPort_ = bindPreferring(broker->router_, clientSendPort, giveUpAt, worthWaiting);
    broker->serverSendPort_ = bindPreferring(broker->pull_, serverSendPort, giveUpAt, worthWaiting);
    broker->clientRecvPort_ = bindPreferring(broker->pub_, clientRecvPort, giveUpAt, worthWaiting);
    if (broker->serverRecvPort_ <= 0 || broker->clientSendPort_ <= 0 || broker->serverSendPort_ <= 0
        || broker->clientRecvPort_ <= 0)
        return nullptr;

    // A server of this process reaches the DEALER without TCP; without the in-process endpoint (still held
    // by a closing broker of the same port) it connects over loopback as any other would.
    if (zmq_bind(broker->dealer_.handle(), loopback::inProcessEndpoint(broker->serverRecvPort_).c_str())
        == 0) {
        broker->context_ = context.handle();
        broker->offeredInProcess_ = true;
        loopback::offerInProcess(broker->context_, broker->serverRecvPort_, broker.get());
    }

    broker->thread_ = std::thread(&ServerToClients::forward, broker.get());
    return broker;
}

void ServerToClients::Stop()
{
    if (!stopRequested_.exchange(true))
        stopSignal_->raise();
}

void ServerToClients::forward()
{
    bool stopping = false;
    Clock::time_point closeAt;
    try {
        while (!stopping || Clock::now() < closeAt) {
            // The DEALER blocks while no server is connected: leave calls queued at the ROUTER until one is.
            const bool serverReady = hasRoom(dealer_);
            zmq_pollitem_t items[] = {
                { router_.handle(), 0, static_cast<short>(serverReady ? ZMQ_POLLIN : 0), 0 },
                { dealer_.handle(), 0, static_cast<short>(ZMQ_POLLIN | (serverReady ? 0 : ZMQ_POLLOUT)), 0 },
                { pull_.handle(), 0, ZMQ_POLLIN, 0 },
                { nullptr, stopSignal_->fd(), static_cast<short>(stopping ? 0 : ZMQ_POLLIN), 0 },
            };
            if (!loopback::poll(items, 4, stopping ? millisecondsUntil(closeAt) : -1))
                break;
            if (items[3].revents & ZMQ_POLLIN) {
                stopping = true;
                closeAt = closeAtOnce_ ? Clock::now() : Clock::now() + kStopGrace;
            }
            if (items[0].revents & ZMQ_POLLIN)
                relay(router_, dealer_, true);
            if (items[1].revents & ZMQ_POLLIN)
                relay(dealer_, router_);
            if (items[2].revents & ZMQ_POLLIN)
                relay(pull_, pub_);
        }
    } catch (const zmq::error_t&) {
        // The context has ended: close the sockets so that its destruction can finish.
    }
    if (offeredInProcess_)
        loopback::withdrawInProcess(context_, serverRecvPort_, this);
    router_.close();
    dealer_.close();
    pull_.close();
    pub_.close();
}

} // namespace PostwayNameSpace
