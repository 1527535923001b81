#pragma once

#include <zmq.hpp>

namespace PostwayNameSpace {

class ServerToClients;

// Process-wide entry points of the message bus.
class Postway
{
public:
    // Once per process, on the thread that made the context, before any other bus use. The process keeps
    // the context and destroys it at exit; every socket of the bus has a finite linger, so that never hangs.
    static void Init(zmq::context_t* context);
    // The context given to Init, or null.
    static zmq::context_t* GetContext();

    // The agent's broker, bound on 127.0.0.1 with the port table's ports (0 lets the kernel choose one).
    // A port still taken after about 3 s is replaced by a free one, at once when what holds it is no
    // broker of this user's (which alone could be on its way out); the object shows the ports really
    // bound. Its sockets let in only peers holding the user's client key (see bus_authentication.h); the
    // bus keys must exist before. Null when there is no context, no bus keys, or a socket cannot be made or
    // bound. The broker belongs to the
    // bus and lives until the process ends: callers keep the pointer and call Stop(), never delete it.
    // Any thread may call it; it blocks while it retries a taken port.
    static ServerToClients* StartUpCS(
        int serverRecvPort, int clientSendPort, int serverSendPort, int clientRecvPort);
};

} // namespace PostwayNameSpace
