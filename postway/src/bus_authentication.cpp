#include "postway/bus_authentication.h"

#include "bus_keys.h"
#include "zap_handler.h"

namespace PostwayNameSpace {
namespace {

// Loopback handshakes take milliseconds; a connection that never finishes one only holds a descriptor.
constexpr int kHandshakeIntervalMs = 2000;
// ZeroMQ checks the size of the frame on the wire, and CURVE wraps each message in a command with its
// name, nonce, authenticator and flags: the limit on what peers send stays kMaxFrameSize.
constexpr long long kCurveMessageOverhead = 8 + 8 + 16 + 1;
// ZMQ_ZAP_ENFORCE_DOMAIN: libzmq 4.3 honours it, but its zmq.h declares it only with the draft API.
constexpr int kZapEnforceDomain = 93;

// Without it a handshake that finds no authentication handler (its thread ended) lets every CURVE peer in.
bool refuseWithoutHandler(zmq::socket_t& socket)
{
    const int enforce = 1;
    return zmq_setsockopt(socket.handle(), kZapEnforceDomain, &enforce, sizeof enforce) == 0;
}

} // namespace

bool PresentBusKeys(zmq::socket_t& socket)
{
    const std::string agentKey = keys::agentPublicKey();
    if (agentKey.empty())
        return false;
    const keys::KeyPair client = keys::clientKeys();
    if (!client.valid())
        return false;
    socket.set(zmq::sockopt::curve_serverkey, agentKey);
    socket.set(zmq::sockopt::curve_publickey, client.publicKey);
    socket.set(zmq::sockopt::curve_secretkey, client.secretKey);
    return true;
}

bool GuardBusServer(zmq::context_t& context, zmq::socket_t& socket)
{
    const keys::KeyPair agent = keys::agentKeys();
    const keys::KeyPair client = keys::clientKeys();
    if (!agent.valid() || !client.valid() || !zap::ensureHandler(context, client.publicKey, agent.publicKey))
        return false;
    socket.set(zmq::sockopt::zap_domain, zap::kDomain);
    if (!refuseWithoutHandler(socket))
        return false;
    socket.set(zmq::sockopt::curve_server, true);
    socket.set(zmq::sockopt::curve_publickey, agent.publicKey);
    socket.set(zmq::sockopt::curve_secretkey, agent.secretKey);
    socket.set(zmq::sockopt::maxmsgsize, static_cast<int64_t>(kMaxFrameSize + kCurveMessageOverhead));
    socket.set(zmq::sockopt::handshake_ivl, kHandshakeIntervalMs);
    return true;
}

} // namespace PostwayNameSpace
