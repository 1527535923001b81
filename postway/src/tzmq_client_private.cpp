/*
 * Carries Thrift calls over a ZeroMQ REQ socket to a server on a loopback port. write() only
 * collects request bytes; flush() sends them as one frame once some connection has finished its
 * handshake, re-dialing and re-reading the port while none does, and marks a reply as awaited. The
 * first read() or borrow() after that waits for the reply, using whatever is left of the same
 * deadline. Only one call is in flight at a time, in the order write, flush, then reads.
 */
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

// A handshake on loopback takes a millisecond; one still missing after this is given a fresh socket, and
// each later one twice as long, up to the most.
constexpr std::chrono::milliseconds kFirstDialPatience(250);
// The patience doubles on each fresh socket for the same port: 250, 500, 1000, 2000, then 2000 ms
// from then on.
constexpr std::chrono::milliseconds kMostDialPatience(2000);
// How often the port is read again while no agent is reached.
constexpr std::chrono::milliseconds kPortLookInterval(100);

TTransportException fromZmq(const zmq::error_t& error)
{
    return TTransportException(TTransportException::UNKNOWN, std::string("message bus: ") + error.what());
}

// A deadline already passed gives 0, never a negative wait.
long millisecondsUntil(std::chrono::steady_clock::time_point when)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(when - std::chrono::steady_clock::now())
              .count();
    return left > 0 ? static_cast<long>(left) : 0;
}

} // namespace

TZmqClientPrivate::TZmqClientPrivate(int port, int)
    : TVirtualTransport(messageConfiguration())
    , port_(port)
    , timeoutMs_(callTimeoutMs(-1))
{
}

TZmqClientPrivate::~TZmqClientPrivate() = default;

bool TZmqClientPrivate::isOpen() const
{
    return socket_.handle() != nullptr;
}

// Each call makes a new socket, so assigning the result drops the old socket and anything queued
// on it.
zmq::socket_t TZmqClientPrivate::dial(int port) const
{
    zmq::context_t* context = Postway::GetContext();
    if (!context)
        throw TTransportException(TTransportException::NOT_OPEN, "message bus: no context");
    try {
        zmq::socket_t socket(*context, zmq::socket_type::req);
        // The socket dies with its call: an unanswered request must not hold the process at exit.
        socket.set(zmq::sockopt::linger, 0);
        // Nothing is queued for a connection before its handshake: a request waits here, where it can
        // still be sent over another socket.
        socket.set(zmq::sockopt::immediate, true);
        if (!PresentBusKeys(socket))
            throw TTransportException(TTransportException::NOT_OPEN, "message bus: no bus keys");
        socket.connect(loopback::endpoint(port));
        return socket;
    } catch (const zmq::error_t& error) {
        throw fromZmq(error);
    }
}

// Does nothing when a socket already exists, so calling it again keeps the current connection.
void TZmqClientPrivate::open()
{
    if (!isOpen())
        socket_ = dial(port_);
}

void TZmqClientPrivate::close()
{
    socket_.close();
    request_.clear();
    awaitingReply_ = false;
}

void TZmqClientPrivate::SetTimeout(long timeoutMs)
{
    timeoutMs_ = callTimeoutMs(timeoutMs);
}

int TZmqClientPrivate::callTimeoutMs(long timeoutMs)
{
    return loopback::boundedTimeout(timeoutMs);
}

void TZmqClientPrivate::FollowPort(PortSource currentPort)
{
    portSource_ = std::move(currentPort);
}

// Receives the reply on first use. It returns fewer bytes than asked when the reply runs short,
// and 0 once it has all been read.
uint32_t TZmqClientPrivate::read(uint8_t* buffer, uint32_t length)
{
    receiveReplyIfAwaited();
    const auto count = static_cast<uint32_t>(std::min<std::size_t>(replyLeft(), length));
    std::memcpy(buffer, reply_.data<uint8_t>() + replyReadPosition_, count);
    replyReadPosition_ += count;
    return count;
}

// The caller's buffer is never used. With a 10-byte reply read up to 4 and a request for 4, it
// returns a pointer to byte 4 with *length set to 6.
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
    // One timeout covers the whole call: it bounds sending here and waiting for the reply later.
    const Clock::time_point giveUpAt = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    try {
        sendOnceAgentReached(giveUpAt);
        request_.clear();
    } catch (const zmq::error_t& error) {
        request_.clear();
        throw fromZmq(error);
    } catch (...) {
        request_.clear();
        throw;
    }
    replyDeadline_ = giveUpAt;
    // Empties the previous reply, so replyLeft() is 0 until the new reply arrives.
    reply_.rebuild();
    replyReadPosition_ = 0;
    awaitingReply_ = true;
}

void TZmqClientPrivate::sendOnceAgentReached(Clock::time_point giveUpAt)
{
    int port = port_;
    Clock::time_point dialedAt = Clock::now();
    auto patience = kFirstDialPatience;
    // A REQ socket takes the request only once a connection has finished its handshake.
    while (!socket_.send(zmq::buffer(request_), zmq::send_flags::dontwait)) {
        const Clock::time_point now = Clock::now();
        if (now >= giveUpAt)
            throw TTransportException(
                TTransportException::TIMED_OUT, "message bus: no agent reached in time");
        // Waits for the nearest of the deadline, the end of this socket's patience, and the next
        // port look. For example, with 1000 ms left and 40 ms of patience left, it waits 40 ms.
        const long waitMs = std::min({ millisecondsUntil(giveUpAt), millisecondsUntil(dialedAt + patience),
            static_cast<long>(kPortLookInterval.count()) });
        zmq_pollitem_t item { socket_.handle(), 0, ZMQ_POLLOUT, 0 };
        if (!loopback::poll(&item, 1, waitMs))
            throw TTransportException(TTransportException::UNKNOWN, "message bus: the context has ended");
        if (item.revents & ZMQ_POLLOUT)
            continue;
        const int latest = portSource_ ? portSource_() : port;
        const bool moved = latest != port;
        // On an unchanged port the current socket keeps trying until its patience runs out.
        if (!moved && Clock::now() < dialedAt + patience)
            continue;
        // A moved port is dialed straight away and keeps the current patience. Only a stalled
        // handshake on the same port doubles it.
        if (!moved)
            patience = std::min(2 * patience, kMostDialPatience);
        port = latest;
        socket_ = dial(port);
        dialedAt = Clock::now();
    }
}

void TZmqClientPrivate::receiveReplyIfAwaited()
{
    if (!awaitingReply_)
        return;
    // Cleared before the wait, so a failed or timed-out receive is not repeated by later reads.
    awaitingReply_ = false;
    try {
        // A passed deadline gives a timeout of 0, so the receive only takes a reply that is
        // already there.
        socket_.set(zmq::sockopt::rcvtimeo, static_cast<int>(millisecondsUntil(replyDeadline_)));
        if (!socket_.recv(reply_, zmq::recv_flags::none))
            throw TTransportException(TTransportException::TIMED_OUT, "message bus: no reply in time");
    } catch (const zmq::error_t& error) {
        throw fromZmq(error);
    }
    // The server answers a request it could not process with an empty frame.
    if (reply_.size() == 0)
        throw TTransportException(TTransportException::UNKNOWN, "message bus: the server gave no reply");
    // A call's reply is exactly one frame; anything more cannot be parsed as one message.
    if (reply_.more())
        throw TTransportException(
            TTransportException::CORRUPTED_DATA, "message bus: reply of several frames");
}

} // namespace PostwayNameSpace
