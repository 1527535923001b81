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

// zmq_poll that restarts after signals; false when polling failed for good (for example the context ended).
bool poll(zmq_pollitem_t* items, int count, long timeoutMs);

} // namespace PostwayNameSpace::loopback
