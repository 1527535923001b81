#pragma once

#include <zmq.hpp>

#include <cstddef>
#include <string>

namespace PostwayNameSpace {

// The loopback bus is reachable by every local account, and the agent hands out login keys. Every
// connection of the bus is a CURVE handshake (ZeroMQ's CurveZMQ): the broker's sockets hold the agent's key
// pair; every other socket (calls, subscribers, publishers, the agent's own server) holds the user's client
// key pair and knows the agent's public key. A socket sends nothing until its handshake is complete, and
// only a peer holding the agent's secret key completes one: a listener on a port the programs dial learns
// nothing, and can neither answer a call nor deliver a notice. The broker lets in only the user's client
// key (its authentication handler).
//
// The keys are files of the user's private runtime folder (folder 0700, files 0600, beside the lock
// files): "bus_agent_keys" (the agent's pair, public then secret key), "bus_agent_public_key" (its public
// half, which the clients read) and "bus_client_keys" (the client pair). Nothing logs them.
class BusKeys
{
public:
    static constexpr std::size_t kKeySize = 32;

    // For the agent, once it holds its single-instance lock. Valid key files are kept, so that programs
    // outliving an agent restart still get in; missing or invalid ones are made. A file appears whole
    // under its name in one step, so no program ever reads half a key. False when the keys are not all
    // valid afterwards (no private runtime folder, or ZeroMQ without CURVE). Any thread.
    static bool CreateOrKeep();
    // Whether a client can present keys now: the agent's public key is there. Any thread.
    static bool Exist();
};

// Makes socket, before it connects, a client of the bus: it presents the user's client key (making the
// client pair when there is none yet: several programs may race, the first pair stays) and completes a
// handshake only with the holder of the agent's secret key. Keys are read now. False (the socket
// untouched) when the agent's public key or the client pair can't be had.
bool PresentBusKeys(zmq::socket_t& socket);

// Makes socket, before it binds, a server socket of the bus, as the broker's four are: it holds the
// agent's key pair and lets in only the user's client key (and the agent's own, which only an agent of
// this user holds), checked by the context's authentication handler (started on first use, before the
// socket binds, with the keys read then; it runs until the context ends); a handshake that no handler
// answers is refused; frames above kMaxFrameSize end their connection; a connection that does not finish
// its handshake within about 2 s is closed. False when the keys can't be had, the handler can't start or
// ZeroMQ can't refuse handshakes without it.
bool GuardBusServer(zmq::context_t& context, zmq::socket_t& socket);

// Above the largest resource a page asks the agent for.
constexpr long long kMaxFrameSize = 64LL * 1024 * 1024;

} // namespace PostwayNameSpace
