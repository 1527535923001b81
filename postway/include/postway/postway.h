#pragma once

#include <zmq.hpp>

#include <memory>

namespace PostwayNameSpace {

class ServerToClients;

// Process-wide entry points of the message bus.
class Postway
{
public:
    // Once per process, on the thread that made the context, before any other bus use; with null before the
    // process destroys the context. Waits until no thread is making a socket on the context it replaces
    // (see ContextHold), so that once Init(nullptr) has returned, the context's owner may destroy it. The
    // destruction waits for the sockets made before until their threads close them; their blocking sends
    // and receives end as it starts, and every socket of the bus has a finite linger.
    static void Init(zmq::context_t* context);
    // The context given to Init, or null. A thread other than Init's that makes a socket on it takes it
    // through a ContextHold instead: Init may replace it at any moment.
    static zmq::context_t* GetContext();

    // The bus's context for making one socket: while a hold lasts, Init waits, so the context cannot be
    // destroyed under the socket being made. A waiting Init goes before new holds. Hold one only while the
    // socket is made (not across a send or a wait: Init would wait as long), and never two on one thread.
    // Any thread.
    class ContextHold
    {
    public:
        ContextHold();
        ~ContextHold();
        ContextHold(const ContextHold&) = delete;
        ContextHold& operator=(const ContextHold&) = delete;
        // Null when the bus has no context.
        zmq::context_t* context() const { return context_; }

    private:
        zmq::context_t* context_;
    };

    // The agent's broker, bound on 127.0.0.1 with the port table's ports (0 lets the kernel choose one).
    // A port still taken after about 3 s is replaced by a free one, at once when what holds it is no
    // broker of this user's (which alone could be on its way out); the object shows the ports really
    // bound. Its sockets let in only peers holding the user's client key (see bus_authentication.h); the
    // bus keys must exist before. Null when there is no context, no bus keys, or a socket cannot be made or
    // bound. The caller owns the broker and ends it before the context it was made on (at the latest
    // before Init(nullptr)). Any thread may call it; it blocks while it retries a taken port.
    static std::unique_ptr<ServerToClients> StartUpCS(
        int serverRecvPort, int clientSendPort, int serverSendPort, int clientRecvPort);
};

} // namespace PostwayNameSpace
