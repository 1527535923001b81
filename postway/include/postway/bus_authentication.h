#pragma once

#include <zmq.hpp>

#include <cstddef>
#include <string>

namespace PostwayNameSpace {

// The loopback bus is reachable by every local account, and the agent hands out login keys: every socket
// of the bus presents the bus secret (ZeroMQ PLAIN), and the broker's sockets let in only peers that
// present it. A peer without it gets no answer, takes no request and receives nothing.
//
// The secret is 32 random bytes in the file "bus_secret" of the user's private runtime folder, beside
// the lock files (folder 0700, file 0600). It is never logged.
class BusSecret
{
public:
    static constexpr std::size_t kSize = 32;

    // For the agent, once it holds its single-instance lock: a valid secret (a regular file of the user,
    // mode 0600, of kSize bytes) is kept, so that a subscriber outliving an agent restart still gets in;
    // otherwise a new one from getrandom replaces the file atomically. False when there is no valid
    // secret afterwards. Any thread.
    static bool CreateOrKeep();

    // The secret as it is now, or empty when there is no valid one. Any thread.
    static std::string Read();
};

// Makes socket, before it connects, present the secret read now. False (the socket untouched) when
// there is no valid secret.
bool PresentBusSecret(zmq::socket_t& socket);

// Makes socket, before it binds, a server socket of the bus, as the broker's four are: only peers
// presenting the secret get in, checked by the context's authentication handler (started on first use,
// before the socket binds, against the secret read then; it runs until the context ends); frames above
// kMaxFrameSize end their connection; a connection that does not finish its handshake within about 2 s
// is closed. False when there is no valid secret or the handler can't start.
bool GuardBusServer(zmq::context_t& context, zmq::socket_t& socket);

// Above the largest resource a page asks the agent for.
constexpr long long kMaxFrameSize = 64LL * 1024 * 1024;

} // namespace PostwayNameSpace
