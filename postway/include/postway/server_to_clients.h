#pragma once

#include <zmq.hpp>

#include <atomic>
#include <memory>
#include <thread>

namespace PostwayNameSpace {

class WakeSignal;

// The agent's broker. One thread forwards whole multipart messages: calls from the clients' REQ sockets
// (ROUTER on the client-send port) to the agent's REP server (DEALER on the server-receive port) and the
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

    // Returns at once, from any thread, also from inside a request of the agent's server: the broker keeps
    // forwarding for about 300 ms, so the reply to that request still gets out, then closes its sockets.
    // A second call does nothing.
    void Stop();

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
    // Set when the DEALER is also bound in process for a server on the same context.
    void* context_ = nullptr;
    bool offeredInProcess_ = false;
    std::unique_ptr<WakeSignal> stopSignal_;
    std::atomic<bool> stopRequested_ { false };
    // Set by the destructor when no Stop() came first: nobody waits for a reply through the broker then.
    std::atomic<bool> closeAtOnce_ { false };
    std::thread thread_;
};

} // namespace PostwayNameSpace
