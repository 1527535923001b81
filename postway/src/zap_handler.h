#pragma once

#include <zmq.hpp>

#include <string>

namespace PostwayNameSpace::zap {

// The ZAP domain and user name of the bus's PLAIN handshakes; the password is the secret.
extern const char kDomain[];
extern const char kUser[];

// Starts the context's authentication handler unless one of ours runs there already: a thread answering
// ZeroMQ's authentication requests (ZAP, RFC 27) on "inproc://zeromq.zap.01", letting in PLAIN peers of
// the bus domain whose password is secret. It ends with the context. False when it can't start.
bool ensureHandler(zmq::context_t& context, const std::string& secret);

} // namespace PostwayNameSpace::zap
