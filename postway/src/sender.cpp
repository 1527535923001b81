/*
 * Opens one authenticated socket connected to a loopback port and sends multipart messages on it.
 * The constructor leaves the socket unopened when there is no context, when the keys cannot be
 * presented or when connecting throws. isValid then reports false, and SendMsg sends nothing but
 * still reports the failure to its callback.
 */
#include "postway/sender.h"

#include "loopback.h"
#include "postway/bus_authentication.h"

namespace PostwayNameSpace {

namespace {

// Not 0: the connection of a fresh socket is not up yet when its one message is sent.
constexpr int kLingerMs = 1000;

} // namespace

Sender::Sender(zmq::context_t* context, int type, int port, const std::wstring& /*name*/)
{
    if (!context)
        return;
    try {
        zmq::socket_t socket(*context, type);
        socket.set(zmq::sockopt::linger, kLingerMs);
        if (!PresentBusKeys(socket))
            return;
        socket.connect(loopback::endpoint(port));
        socket_ = std::move(socket);
    } catch (const zmq::error_t&) {
        socket_.close();
    }
}

Sender::~Sender() = default;

bool Sender::isValid() const
{
    return socket_.handle() != nullptr;
}

bool Sender::SendMsg(const std::vector<std::string>& frames, long timeoutMs, const SentCallback& callback)
{
    bool sent = false;
    if (isValid() && !frames.empty()) {
        try {
            // A time-out of -1 becomes 30000 ms through boundedTimeout.
            socket_.set(zmq::sockopt::sndtimeo, loopback::boundedTimeout(timeoutMs));
            sent = true;
            for (std::size_t i = 0; sent && i < frames.size(); ++i) {
                // Every frame but the last carries sndmore, so the receiver gets all of them as
                // one message; a failed send ends the loop.
                const auto flags = i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none;
                sent = socket_.send(zmq::buffer(frames[i]), flags).has_value();
            }
        } catch (const zmq::error_t&) {
            sent = false;
        }
    }
    if (callback)
        callback(sent);
    return sent;
}

} // namespace PostwayNameSpace
