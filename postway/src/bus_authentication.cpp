#include "postway/bus_authentication.h"

#include "zap_handler.h"

namespace PostwayNameSpace {
namespace {

// Loopback handshakes take milliseconds; a connection that never finishes one only holds a descriptor.
constexpr int kHandshakeIntervalMs = 2000;

} // namespace

bool PresentBusSecret(zmq::socket_t& socket)
{
    const std::string secret = BusSecret::Read();
    if (secret.empty())
        return false;
    socket.set(zmq::sockopt::plain_username, zap::kUser);
    socket.set(zmq::sockopt::plain_password, secret);
    return true;
}

bool GuardBusServer(zmq::context_t& context, zmq::socket_t& socket)
{
    const std::string secret = BusSecret::Read();
    if (secret.empty() || !zap::ensureHandler(context, secret))
        return false;
    socket.set(zmq::sockopt::zap_domain, zap::kDomain);
    socket.set(zmq::sockopt::plain_server, true);
    socket.set(zmq::sockopt::maxmsgsize, static_cast<int64_t>(kMaxFrameSize));
    socket.set(zmq::sockopt::handshake_ivl, kHandshakeIntervalMs);
    return true;
}

} // namespace PostwayNameSpace
