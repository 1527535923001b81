#include "postway/tzmq_client_private.h"

#include "loopback.h"
#include "message_configuration.h"
#include "postway/bus_authentication.h"
#include "postway/postway.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace PostwayNameSpace {

using apache::thrift::transport::TTransportException;

namespace {

TTransportException fromZmq(const zmq::error_t& error)
{
    return TTransportException(TTransportException::UNKNOWN, std::string("message bus: ") + error.what());
}

} // namespace

TZmqClientPrivate::TZmqClientPrivate(int port, int)
    : TVirtualTransport(messageConfiguration())
    , port_(port)
    , timeoutMs_(loopback::boundedTimeout(-1))
{
}

TZmqClientPrivate::~TZmqClientPrivate() = default;

bool TZmqClientPrivate::isOpen() const
{
    return socket_.handle() != nullptr;
}

void TZmqClientPrivate::open()
{
    if (isOpen())
        return;
    zmq::context_t* context = Postway::GetContext();
    if (!context)
        throw TTransportException(TTransportException::NOT_OPEN, "message bus: no context");
    try {
        zmq::socket_t socket(*context, zmq::socket_type::req);
        // The socket dies with its call: an unanswered request must not hold the process at exit.
        socket.set(zmq::sockopt::linger, 0);
        if (!PresentBusSecret(socket))
            throw TTransportException(TTransportException::NOT_OPEN, "message bus: no bus secret");
        socket.connect(loopback::endpoint(port_));
        socket_ = std::move(socket);
        applyTimeout();
    } catch (const zmq::error_t& error) {
        socket_.close();
        throw fromZmq(error);
    }
}

void TZmqClientPrivate::close()
{
    socket_.close();
    request_.clear();
    awaitingReply_ = false;
}

void TZmqClientPrivate::SetTimeout(long timeoutMs)
{
    timeoutMs_ = loopback::boundedTimeout(timeoutMs);
    if (!isOpen())
        return;
    try {
        applyTimeout();
    } catch (const zmq::error_t& error) {
        throw fromZmq(error);
    }
}

void TZmqClientPrivate::applyTimeout()
{
    socket_.set(zmq::sockopt::sndtimeo, timeoutMs_);
    socket_.set(zmq::sockopt::rcvtimeo, timeoutMs_);
}

uint32_t TZmqClientPrivate::read(uint8_t* buffer, uint32_t length)
{
    receiveReplyIfAwaited();
    const auto count = static_cast<uint32_t>(std::min<std::size_t>(replyLeft(), length));
    std::memcpy(buffer, reply_.data<uint8_t>() + replyReadPosition_, count);
    replyReadPosition_ += count;
    return count;
}

const uint8_t* TZmqClientPrivate::borrow(uint8_t*, uint32_t* length)
{
    receiveReplyIfAwaited();
    if (*length > replyLeft())
        throw TTransportException(TTransportException::END_OF_FILE, "message bus: reply too short");
    *length = static_cast<uint32_t>(std::min<std::size_t>(replyLeft(), UINT32_MAX));
    return reply_.data<uint8_t>() + replyReadPosition_;
}

void TZmqClientPrivate::consume(uint32_t length)
{
    if (length > replyLeft())
        throw TTransportException(TTransportException::BAD_ARGS, "message bus: consume beyond the reply");
    replyReadPosition_ += length;
}

std::size_t TZmqClientPrivate::replyLeft() const
{
    return reply_.size() - replyReadPosition_;
}

void TZmqClientPrivate::write(const uint8_t* buffer, uint32_t length)
{
    request_.append(reinterpret_cast<const char*>(buffer), length);
}

void TZmqClientPrivate::flush()
{
    if (!isOpen())
        throw TTransportException(TTransportException::NOT_OPEN, "message bus: transport not open");
    try {
        const bool sent = socket_.send(zmq::buffer(request_), zmq::send_flags::none).has_value();
        request_.clear();
        if (!sent)
            throw TTransportException(TTransportException::TIMED_OUT, "message bus: send timed out");
    } catch (const zmq::error_t& error) {
        request_.clear();
        throw fromZmq(error);
    }
    reply_.rebuild();
    replyReadPosition_ = 0;
    awaitingReply_ = true;
}

void TZmqClientPrivate::receiveReplyIfAwaited()
{
    if (!awaitingReply_)
        return;
    awaitingReply_ = false;
    try {
        if (!socket_.recv(reply_, zmq::recv_flags::none))
            throw TTransportException(TTransportException::TIMED_OUT, "message bus: no reply in time");
    } catch (const zmq::error_t& error) {
        throw fromZmq(error);
    }
    // The server answers a request it could not process with an empty frame.
    if (reply_.size() == 0)
        throw TTransportException(TTransportException::UNKNOWN, "message bus: the server gave no reply");
    if (reply_.more())
        throw TTransportException(
            TTransportException::CORRUPTED_DATA, "message bus: reply of several frames");
}

} // namespace PostwayNameSpace
