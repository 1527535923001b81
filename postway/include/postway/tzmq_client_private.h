#pragma once

#include <thrift/transport/TVirtualTransport.h>

#include <zmq.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace PostwayNameSpace {

// The client's Thrift transport for one call: a REQ socket of its own, connected to the broker's
// client-send port on 127.0.0.1. What is written until flush() goes out as one ZeroMQ frame (one whole
// binary-protocol message, no length prefix); the reads that follow take their bytes from the one reply
// frame. Failures and time-outs throw TTransportException, as a Thrift transport does; Exec contains them.
// One thread uses one transport; calls on several threads each make their own.
//
// The request leaves only over a connection whose handshake proved the peer to be the agent (see
// bus_authentication.h); until one is up it stays here. ZeroMQ gives up on an address for good once a
// handshake there failed (the port was held by someone else's bus, or by a stranger), so while no agent
// is reached the transport dials again with a fresh socket, soon at first and then less often, and follows
// the port when it was given where to read it. The whole call, reaching the agent and its reply, takes at
// most the time-out.
class TZmqClientPrivate : public apache::thrift::transport::TVirtualTransport<TZmqClientPrivate>
{
public:
    // The second argument is accepted for the callers' sake and not used.
    TZmqClientPrivate(int port, int);
    ~TZmqClientPrivate() override;

    bool isOpen() const override;
    // Throws when the bus has no context, there are no bus keys to present, or the socket cannot be made.
    void open() override;
    void close() override;

    // The time-out of the whole call in ms; -1 waits 30 s. Before or after open().
    void SetTimeout(long timeoutMs);
    // How long a call given this time-out waits at most, in ms: the caller's bound, whatever it asked for.
    static int callTimeoutMs(long timeoutMs);

    // Where to read the broker's port again while the call has reached no agent: an agent that was still
    // starting, or found its usual ports taken, stores the ones it bound after the call began. Before
    // flush(); called on the calling thread.
    using PortSource = std::function<int()>;
    void FollowPort(PortSource currentPort);

    uint32_t read(uint8_t* buffer, uint32_t length);
    // Texts are copied straight out of the reply frame. A length beyond the frame throws at once: the
    // whole reply is already there, so no later read could complete it.
    const uint8_t* borrow(uint8_t* buffer, uint32_t* length);
    void consume(uint32_t length);
    void write(const uint8_t* buffer, uint32_t length);
    // Sends what was written as one frame; the next read waits for the reply.
    void flush() override;

private:
    using Clock = std::chrono::steady_clock;

    // A fresh REQ socket presenting the bus keys, connected to the port.
    zmq::socket_t dial(int port) const;
    void sendOnceAgentReached(Clock::time_point giveUpAt);
    void receiveReplyIfAwaited();
    std::size_t replyLeft() const;

    int port_;
    int timeoutMs_;
    PortSource portSource_;
    zmq::socket_t socket_;
    Clock::time_point replyDeadline_;
    std::string request_;
    zmq::message_t reply_;
    std::size_t replyReadPosition_ = 0;
    bool awaitingReply_ = false;
};

} // namespace PostwayNameSpace
