/*
 * Opens a PULL socket on the process's one bus context, guards it with the bus keys and binds it
 * to a free loopback port. It then sets the port table's server-send port to that port, so senders
 * under test deliver here. next gathers the frames of one multi-part message.
 */
#include "support/bus_listener.h"

#include <postway/bus_authentication.h>
#include <postway/postway.h>
#include <toolbox/config.h>

#include <stdexcept>

namespace {

// The function-local statics create the context once and hand it to Postway::Init only on the
// first call, which is thread-safe under C++ static initialisation.
zmq::context_t& busContext()
{
    static zmq::context_t context(1);
    static const bool handedToTheBus = [] {
        PostwayNameSpace::Postway::Init(&context);
        return true;
    }();
    (void)handedToTheBus;
    return context;
}

} // namespace

BusListener::BusListener()
    : socket_(busContext(), zmq::socket_type::pull)
{
    // A linger of zero means closing the socket never blocks on pending messages.
    socket_.set(zmq::sockopt::linger, 0);
    // As the broker's port it stands in for: only senders holding the bus keys get in.
    if (!PostwayNameSpace::GuardBusServer(busContext(), socket_))
        throw std::runtime_error("no bus keys to guard the listener with");
    socket_.bind("tcp://127.0.0.1:*");
    const std::string endpoint = socket_.get(zmq::sockopt::last_endpoint);
    port_ = std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
    toolbox::Config::get()->setServerSendPort(port_);
}

std::vector<std::string> BusListener::next(int timeoutMs)
{
    socket_.set(zmq::sockopt::rcvtimeo, timeoutMs);
    std::vector<std::string> frames;
    zmq::message_t frame;
    // recv yields false on timeout, which ends the loop with whatever frames arrived. A message's
    // last frame has more() false.
    while (socket_.recv(frame)) {
        frames.push_back(frame.to_string());
        if (!frame.more())
            break;
    }
    return frames;
}
