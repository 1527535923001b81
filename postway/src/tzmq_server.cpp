#include "postway/tzmq_server.h"

#include "loopback.h"
#include "message_configuration.h"
#include "postway/bus_authentication.h"
#include "postway/postway.h"
#include "wake_signal.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <zmq.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace PostwayNameSpace {

namespace {

// Long enough for the last reply to reach the broker after stop() from inside a request.
constexpr int kLingerMs = 1000;

using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TMemoryBuffer;

// The reply to one request frame; empty when the processor gave no answer.
std::string process(apache::thrift::TProcessor& processor, zmq::message_t& request)
{
    try {
        auto input = std::make_shared<TMemoryBuffer>(static_cast<uint8_t*>(request.data()),
            static_cast<uint32_t>(request.size()), TMemoryBuffer::OBSERVE, messageConfiguration());
        auto output = std::make_shared<TMemoryBuffer>(messageConfiguration());
        // Non-strict read, strict write, as every peer speaks. No text in a request can be longer than
        // the request itself: a garbage length must not allocate gigabytes.
        const auto frameSize = static_cast<int32_t>(std::min<std::size_t>(request.size(), INT32_MAX));
        auto inProtocol = std::make_shared<TBinaryProtocol>(input, frameSize, frameSize, false, true);
        auto outProtocol = std::make_shared<TBinaryProtocol>(output);
        if (!processor.process(inProtocol, outProtocol, nullptr))
            return {};
        return output->getBufferAsString();
    } catch (...) {
        return {};
    }
}

// False when no request was waiting.
bool serveOne(zmq::socket_t& socket, apache::thrift::TProcessor& processor)
{
    std::vector<zmq::message_t> parts;
    do {
        zmq::message_t part;
        if (!socket.recv(part, zmq::recv_flags::dontwait))
            return !parts.empty();
        parts.push_back(std::move(part));
    } while (parts.back().more());

    // A call is exactly one frame; anything else is answered with the empty "no reply" frame.
    const std::string reply = parts.size() == 1 ? process(processor, parts.front()) : std::string();
    socket.send(zmq::buffer(reply), zmq::send_flags::none);
    return true;
}

} // namespace

TZmqServer::TZmqServer(std::shared_ptr<apache::thrift::TProcessor> processor, int /*sendPort*/, int recvPort)
    : processor_(std::move(processor))
    , recvPort_(recvPort)
    , stopSignal_(std::make_unique<WakeSignal>())
{
}

TZmqServer::~TZmqServer() = default;

void TZmqServer::SetAsyn(bool /*asynchronous*/) { }

void TZmqServer::serve()
{
    zmq::context_t* context = Postway::GetContext();
    if (!context || !processor_ || stopSignal_->fd() < 0)
        return;
    try {
        zmq::socket_t socket(*context, zmq::socket_type::rep);
        socket.set(zmq::sockopt::linger, kLingerMs);
        if (!PresentBusKeys(socket))
            return;
        socket.connect(loopback::serverEndpoint(context->handle(), recvPort_));
        while (!stopRequested_) {
            zmq_pollitem_t items[] = {
                { socket.handle(), 0, ZMQ_POLLIN, 0 },
                { nullptr, stopSignal_->fd(), ZMQ_POLLIN, 0 },
            };
            if (!loopback::poll(items, 2, -1))
                return;
            // Calls queued behind each other are served without a poll between them; a stop still ends
            // the run after the current reply.
            constexpr int kBurst = 64;
            if (items[0].revents & ZMQ_POLLIN) {
                for (int served = 0; served < kBurst && !stopRequested_ && serveOne(socket, *processor_);
                     ++served) { }
            }
        }
    } catch (const zmq::error_t&) {
        // The context has ended; the socket is closed on the way out.
    }
}

void TZmqServer::stop()
{
    if (!stopRequested_.exchange(true))
        stopSignal_->raise();
}

} // namespace PostwayNameSpace
