#pragma once

#include <zmq.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace PostwayNameSpace {

class WakeSignal;

// The agent's broker. One thread forwards whole multipart messages: calls from the clients' REQ sockets
// (ROUTER on the client-send port) to the agent's server (DEALER on the server-receive port) and the
// replies back; notices from PUSH senders (PULL on the server-send port) to the SUB subscribers (PUB on the
// client-receive port). Made by Postway::StartUpCS for the caller, who owns it.
class ServerToClients
{
public:
    // Ends forwarding and closes the sockets before it returns: at once, or, after a Stop(), once the rest
    // of Stop's grace has passed. Not while another thread still calls Stop().
    ~ServerToClients();
    ServerToClients(const ServerToClients&) = delete;
    ServerToClients& operator=(const ServerToClients&) = delete;

    // The ports really bound, in StartUpCS's order. Any thread.
    int serverRecvPort() const { return serverRecvPort_; }
    int clientSendPort() const { return clientSendPort_; }
    int serverSendPort() const { return serverSendPort_; }
    int clientRecvPort() const { return clientRecvPort_; }

    // Returns at once, from any thread, also from inside a request of the agent's server. From then on the
    // broker lets no new caller in (its handshake is refused, so the caller dials again and reaches the next
    // agent); it keeps forwarding for about 300 ms, so the reply to the request that stopped it still gets
    // out, and then, while the server runs, until every call it took has its reply back (at most 3 s in
    // all). Then it closes its sockets. A second call does nothing.
    void Stop();
    // Runs afterClosing on the broker's thread once its sockets are closed (at once, on the calling thread,
    // when they already are): the owner stops the server there, so that it serves through Stop's grace.
    // Set once, before Stop().
    void WhenClosed(std::function<void()> afterClosing);

private:
    friend class Postway;

    // Binds the four sockets on the calling thread; null on failure.
    static std::unique_ptr<ServerToClients> start(zmq::context_t& context, int serverRecvPort,
        int clientSendPort, int serverSendPort, int clientRecvPort);
    ServerToClients(zmq::context_t& context);
    void forward();

    zmq::socket_t router_;
    zmq::socket_t dealer_;
    zmq::socket_t pull_;
    zmq::socket_t pub_;
    int serverRecvPort_ = -1;
    int clientSendPort_ = -1;
    int serverSendPort_ = -1;
    int clientRecvPort_ = -1;
    // The ROUTER's routing id, unique in the process: the authentication handler's name for it.
    std::string routerId_;
    // Set when the DEALER is also bound in process for a server on the same context.
    void* context_ = nullptr;
    bool offeredInProcess_ = false;
    std::unique_ptr<WakeSignal> stopSignal_;
    std::atomic<bool> stopRequested_ { false };
    // Set by the destructor when no Stop() came first: nobody waits for a reply through the broker then.
    std::atomic<bool> closeAtOnce_ { false };
    std::mutex closedMutex_; // guards the two members below
    bool closed_ = false;
    std::function<void()> afterClosing_;
    std::thread thread_;
};

} // namespace PostwayNameSpace
