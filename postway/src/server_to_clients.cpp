#include "postway/server_to_clients.h"

#include "bus_keys.h"
#include "loopback.h"
#include "postway/bus_authentication.h"
#include "wake_signal.h"
#include "zap_handler.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace PostwayNameSpace {

namespace {

using Clock = std::chrono::steady_clock;

// A handshake on loopback takes milliseconds.
constexpr long kHolderHandshakeMs = 300;
// Long enough for the reply to the request that stopped the agent to leave the broker.
constexpr auto kStopGrace = std::chrono::milliseconds(300);
// After the grace the broker closes once no call it took awaits its reply: a call it closed on would be lost
// to its caller for the whole time-out. A server busy for longer than this loses its caller's reply.
constexpr auto kStopMost = std::chrono::seconds(3);
// A previous agent of this user, stopped before this one started, holds its ports at most kStopMost longer
// and then closes them, which takes moments.
constexpr auto kTakenPortRetry = kStopMost + std::chrono::seconds(1);
constexpr auto kTakenPortPause = std::chrono::milliseconds(100);
// How long the broker waits, once it lets nobody in, for the call of the last caller it let in.
constexpr auto kAdmittedCallWindow = std::chrono::seconds(1);
constexpr int kLingerMs = 300;

// Whether the broker on the port is one of this user's: a previous agent, running or on its way out. Only the
// holder of the agent's secret key completes a handshake that expects the agent's key and presents it, and
// this user's brokers let that key in even once they let no caller in. Another account's agent, or anything
// else, never completes it; a refusal proves nothing, since anyone can send one.
bool heldByThisUsersBroker(zmq::context_t& context, int port)
{
    const keys::KeyPair agent = keys::agentKeys();
    if (!agent.valid())
        return false;
    try {
        zmq::socket_t probe(context, zmq::socket_type::dealer);
        probe.set(zmq::sockopt::linger, 0);
        // Writable only once a handshake is complete.
        probe.set(zmq::sockopt::immediate, true);
        probe.set(zmq::sockopt::curve_serverkey, agent.publicKey);
        probe.set(zmq::sockopt::curve_publickey, agent.publicKey);
        probe.set(zmq::sockopt::curve_secretkey, agent.secretKey);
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

enum class Relayed { nothing, delivered, dropped };

// Moves one whole multipart message. A message the target cannot take now is dropped rather than stalling
// every other message (a caller then times out). Throws zmq::error_t when the context has ended.
Relayed relayOne(zmq::socket_t& from, zmq::socket_t& to)
{
    std::vector<zmq::message_t> parts;
    do {
        zmq::message_t part;
        if (!from.recv(part, zmq::recv_flags::dontwait))
            return parts.empty() ? Relayed::nothing : Relayed::dropped;
        parts.push_back(std::move(part));
    } while (parts.back().more());

    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto flags = i + 1 < parts.size() ? zmq::send_flags::sndmore | zmq::send_flags::dontwait
                                                : zmq::send_flags::dontwait;
        if (!to.send(parts[i], flags))
            return Relayed::dropped;
    }
    return Relayed::delivered;
}

bool hasRoom(zmq::socket_t& socket)
{
    return (socket.get(zmq::sockopt::events) & ZMQ_POLLOUT) != 0;
}

bool hasWaiting(zmq::socket_t& socket)
{
    return (socket.get(zmq::sockopt::events) & ZMQ_POLLIN) != 0;
}

// Drains what is waiting, up to a burst, so that one wake of the poll moves every ready message while the
// other sockets still get their turn. With waitForRoom, messages stay queued at the source once the target
// has no room (the DEALER while no server is connected). Returns how many were delivered.
int relay(zmq::socket_t& from, zmq::socket_t& to, bool waitForRoom = false)
{
    constexpr int kBurst = 64;
    int delivered = 0;
    for (int moved = 0; moved < kBurst && (!waitForRoom || hasRoom(to)); ++moved) {
        const Relayed relayed = relayOne(from, to);
        if (relayed == Relayed::nothing)
            break;
        delivered += relayed == Relayed::delivered ? 1 : 0;
    }
    return delivered;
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
        // The authentication handler knows the clients' port by it, to refuse callers once the broker ends.
        static std::atomic<unsigned> brokersMade { 0 };
        broker->routerId_ = "kivra-broker-" + std::to_string(++brokersMade);
        broker->router_.set(zmq::sockopt::routing_id, broker->routerId_);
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

void ServerToClients::WhenClosed(std::function<void()> afterClosing)
{
    std::unique_lock<std::mutex> lock(closedMutex_);
    if (!closed_) {
        afterClosing_ = std::move(afterClosing);
        return;
    }
    lock.unlock();
    if (afterClosing)
        afterClosing();
}

void ServerToClients::forward()
{
    bool stopping = false;
    Clock::time_point closeAt;
    Clock::time_point closeAtTheLatest;
    // Calls handed to the server whose replies have not come back.
    int awaitingReply = 0;
    try {
        while (true) {
            // The DEALER blocks while no server is connected: leave calls queued at the ROUTER until one is.
            const bool serverReady = hasRoom(dealer_);
            if (stopping) {
                const Clock::time_point now = Clock::now();
                const bool callsOwed = serverReady && (awaitingReply > 0 || hasWaiting(router_));
                if (now >= closeAtTheLatest || (now >= closeAt && !callsOwed))
                    break;
            }
            zmq_pollitem_t items[] = {
                { router_.handle(), 0, static_cast<short>(serverReady ? ZMQ_POLLIN : 0), 0 },
                { dealer_.handle(), 0, static_cast<short>(ZMQ_POLLIN | (serverReady ? 0 : ZMQ_POLLOUT)), 0 },
                { pull_.handle(), 0, ZMQ_POLLIN, 0 },
                { nullptr, stopSignal_->fd(), static_cast<short>(stopping ? 0 : ZMQ_POLLIN), 0 },
            };
            const long waitMs = !stopping ? -1
                : Clock::now() < closeAt  ? millisecondsUntil(closeAt)
                                          : millisecondsUntil(closeAtTheLatest);
            if (!loopback::poll(items, 4, waitMs))
                break;
            if (items[3].revents & ZMQ_POLLIN) {
                // A caller let in from now on might send its call just as the port closes, and wait for
                // its reply in vain: refused, it dials again and reaches the next agent.
                const Clock::time_point admittedLast = zap::stopAdmitting(routerId_);
                stopping = true;
                // A caller let in just before sends its call at once, but a busy machine may delay it.
                closeAt = closeAtOnce_
                    ? Clock::now()
                    : std::max(Clock::now() + kStopGrace, admittedLast + kAdmittedCallWindow);
                closeAtTheLatest = closeAtOnce_ ? Clock::now() : Clock::now() + kStopMost;
            }
            if (items[0].revents & ZMQ_POLLIN)
                awaitingReply += relay(router_, dealer_, true);
            if (items[1].revents & ZMQ_POLLIN)
                awaitingReply = std::max(0, awaitingReply - relay(dealer_, router_));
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
    zap::admitAgain(routerId_);
    std::function<void()> afterClosing;
    {
        std::lock_guard<std::mutex> lock(closedMutex_);
        closed_ = true;
        afterClosing = std::move(afterClosing_);
    }
    if (afterClosing)
        afterClosing();
}

} // namespace PostwayNameSpace
