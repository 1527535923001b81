#pragma once

#include <zmq.hpp>

#include <string>

namespace PostwayNameSpace::loopback {

// Every socket of the bus lives on the loopback interface: the agent's operations must not be reachable
// from the network.
std::string endpoint(int port);

// Binds on the loopback interface; port 0 lets the kernel choose. Returns the port really bound, or -1.
int bind(zmq::socket_t& socket, int port);

// The port read back from ZMQ_LAST_ENDPOINT, or -1.
int boundPort(zmq::socket_t& socket);

// Time-outs given as -1 wait this long instead of for ever.
constexpr int kUnboundedTimeoutMs = 30000;
int boundedTimeout(long timeoutMs);

// A broker of this process also offers its server-receive port in process, where its server (on the same
// context) is spared the TCP hop and the I/O thread on every request and reply. Only sockets of that
// context can reach it; the ports and their authentication are unchanged for everyone else.
std::string inProcessEndpoint(int port);
// Noted by the broker once it has bound the in-process endpoint, withdrawn (by the same owner) before it
// closes it.
void offerInProcess(void* context, int port, const void* owner);
void withdrawInProcess(void* context, int port, const void* owner);
// The endpoint a server on `context` connects to for `port`: in process when a running broker of this
// context offers it, else loopback TCP.
std::string serverEndpoint(void* context, int port);

// zmq_poll that restarts after signals; false when polling failed for good (for example the context ended).
bool poll(zmq_pollitem_t* items, int count, long timeoutMs);

} // namespace PostwayNameSpace::loopback
