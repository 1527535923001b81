#include "postway/tzmq_server.h"

#include "apart_lane.h"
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
#include <iterator>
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

// Sends the reply on the way its request came. A reply the broker has no room for is dropped, as a REP
// socket drops it: its caller times out, and the server does not stall on a broker that has gone.
void sendReply(zmq::socket_t& socket, RoutedCall& call)
{
    for (zmq::message_t& part : call.envelope) {
        if (!socket.send(part, zmq::send_flags::sndmore | zmq::send_flags::dontwait))
            return;
    }
    socket.send(zmq::buffer(call.reply), zmq::send_flags::dontwait);
}

// False when no request was waiting.
bool serveOne(zmq::socket_t& socket, apache::thrift::TProcessor& processor, ApartLane* lane,
    const TZmqServer::ApartTest& apart)
{
    std::vector<zmq::message_t> parts;
    do {
        zmq::message_t part;
        if (!socket.recv(part, zmq::recv_flags::dontwait))
            return !parts.empty();
        parts.push_back(std::move(part));
    } while (parts.back().more());

    // The broker's routing frames come first, up to an empty delimiter; without one the reply has no way
    // back, and the request is dropped as a REP socket drops it.
    const auto delimiter = std::find_if(
        parts.begin(), parts.end(), [](const zmq::message_t& part) { return part.size() == 0; });
    if (delimiter == parts.end())
        return true;
    RoutedCall call;
    call.envelope.assign(
        std::make_move_iterator(parts.begin()), std::make_move_iterator(std::next(delimiter)));
    const std::size_t bodyFrames = static_cast<std::size_t>(std::distance(std::next(delimiter), parts.end()));
    // A call is exactly one frame; anything else is answered with the empty "no reply" frame.
    if (bodyFrames == 1) {
        call.request = std::move(parts.back());
        if (lane && apart(std::string_view(call.request.data<char>(), call.request.size()))) {
            lane->hand(std::move(call));
            return true;
        }
        call.reply = process(processor, call.request);
    }
    sendReply(socket, call);
    return true;
}

void sendAnswered(zmq::socket_t& socket, ApartLane& lane)
{
    for (RoutedCall& call : lane.takeAnswered())
        sendReply(socket, call);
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

void TZmqServer::ProcessApart(ApartTest apart)
{
    apart_ = std::move(apart);
}

void TZmqServer::serve()
{
    zmq::context_t* context = Postway::GetContext();
    if (!context || !processor_ || stopSignal_->fd() < 0)
        return;
    try {
        // A DEALER rather than a REP socket: a request set apart is answered after the ones behind it.
        zmq::socket_t socket(*context, zmq::socket_type::dealer);
        socket.set(zmq::sockopt::linger, kLingerMs);
        if (!PresentBusKeys(socket))
            return;
        std::unique_ptr<ApartLane> lane;
        if (apart_) {
            lane = std::make_unique<ApartLane>(
                [processor = processor_](zmq::message_t& request) { return process(*processor, request); });
            if (lane->readyFd() < 0)
                return;
        }
        socket.connect(loopback::serverEndpoint(context->handle(), recvPort_));
        while (!stopRequested_) {
            zmq_pollitem_t items[] = {
                { socket.handle(), 0, ZMQ_POLLIN, 0 },
                { nullptr, stopSignal_->fd(), ZMQ_POLLIN, 0 },
                { nullptr, lane ? lane->readyFd() : 0, ZMQ_POLLIN, 0 },
            };
            if (!loopback::poll(items, lane ? 3 : 2, -1))
                return;
            if (lane && (items[2].revents & ZMQ_POLLIN))
                sendAnswered(socket, *lane);
            // Calls queued behind each other are served without a poll between them; a stop still ends
            // the run after the current reply.
            constexpr int kBurst = 64;
            if (items[0].revents & ZMQ_POLLIN) {
                for (int served = 0;
                     served < kBurst && !stopRequested_ && serveOne(socket, *processor_, lane.get(), apart_);
                     ++served) { }
            }
        }
        if (lane) {
            lane->finish();
            sendAnswered(socket, *lane);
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
