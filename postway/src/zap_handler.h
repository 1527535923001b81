#pragma once

#include <zmq.hpp>

#include <chrono>
#include <string>

namespace PostwayNameSpace::zap {

// The ZAP domain of the bus's server sockets.
extern const char kDomain[];

// Starts the context's authentication handler unless one of ours runs there already: a thread answering
// ZeroMQ's authentication requests (ZAP, RFC 27) on "inproc://zeromq.zap.01", letting in CURVE peers of
// the bus domain whose public key is clientKey, and those whose key is agentKey: only an agent of this user
// holds its secret half, and it dials a taken port to learn whether its predecessor holds it. It ends with
// the context. False when it can't start. The bus's server sockets bind only after it, and refuse every
// handshake that finds none.
bool ensureHandler(zmq::context_t& context, const std::string& clientKey, const std::string& agentKey);

// From now on every handler refuses callers' handshakes with the server socket whose routing id is serverId
// (not empty): a server that is ending lets no caller in that it might cut off with its call unanswered.
// Until admitAgain. Returns when it last admitted a caller (the clock's start when never): that caller's call
// may still be on its way. Any thread.
std::chrono::steady_clock::time_point stopAdmitting(const std::string& serverId);
void admitAgain(const std::string& serverId);

} // namespace PostwayNameSpace::zap
