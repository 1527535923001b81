#pragma once

#include <thrift/transport/TVirtualTransport.h>

#include <zmq.hpp>

#include <string>

namespace PostwayNameSpace {

// The client's Thrift transport for one call: a REQ socket of its own, connected to the broker's
// client-send port on 127.0.0.1. What is written until flush() goes out as one ZeroMQ frame (one whole
// binary-protocol message, no length prefix); the reads that follow take their bytes from the one reply
// frame. Failures and time-outs throw TTransportException, as a Thrift transport does; Exec contains them.
// One thread uses one transport; calls on several threads each make their own.
class TZmqClientPrivate : public apache::thrift::transport::TVirtualTransport<TZmqClientPrivate>
{
public:
    // The second argument is accepted for the callers' sake and not used.
    TZmqClientPrivate(int port, int);
    ~TZmqClientPrivate() override;

    bool isOpen() const override;
    // Throws when the bus has no context, there is no bus secret to present, or the socket cannot be made.
    void open() override;
    void close() override;

    // Send and receive time-out of the call in ms; -1 waits 30 s. Before or after open().
    void SetTimeout(long timeoutMs);

    uint32_t read(uint8_t* buffer, uint32_t length);
    // Texts are copied straight out of the reply frame. A length beyond the frame throws at once: the
    // whole reply is already there, so no later read could complete it.
    const uint8_t* borrow(uint8_t* buffer, uint32_t* length);
    void consume(uint32_t length);
    void write(const uint8_t* buffer, uint32_t length);
    // Sends what was written as one frame; the next read waits for the reply.
    void flush() override;

private:
    void receiveReplyIfAwaited();
    std::size_t replyLeft() const;
    void applyTimeout();

    int port_;
    int timeoutMs_;
    zmq::socket_t socket_;
    std::string request_;
    zmq::message_t reply_;
    std::size_t replyReadPosition_ = 0;
    bool awaitingReply_ = false;
};

} // namespace PostwayNameSpace
