#pragma once

#include "postway/tzmq_server.h"

#include <testsupport/hang_bound.h>

#include <zmq.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace bus_test {

// The bound for things that normally happen within milliseconds; reaching it means the test failed.
constexpr auto kPatience = testsupport::kHangBound;

// The bus's context for one test: made, handed to the bus, and destroyed at the end (which must not hang).
class BusContext
{
public:
    BusContext();
    ~BusContext();
    zmq::context_t& context() { return context_; }

private:
    zmq::context_t context_;
};

// A loopback TCP port held by a plain socket: listening (taken for binds) or not (connections refused).
class ReservedPort
{
public:
    explicit ReservedPort(bool listening);
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Events of one socket (ZMQ_EVENT_* of the mask), as ZeroMQ's monitor reports them. Made before the socket
// binds or connects.
class SocketWatch
{
public:
    SocketWatch(zmq::context_t& context, zmq::socket_t& socket, int events);
    // The next event; 0 when none came within kPatience.
    int next();
    // Readable while an event waits.
    zmq::socket_t& events() { return events_; }

private:
    zmq::socket_t events_;
};

// The handshakes of one socket: next() is ZMQ_EVENT_HANDSHAKE_SUCCEEDED or one of the
// ZMQ_EVENT_HANDSHAKE_FAILED_*.
class HandshakeWatch : public SocketWatch
{
public:
    HandshakeWatch(zmq::context_t& context, zmq::socket_t& socket);
};

// Texts received on another thread, waited for with a bound.
class Inbox
{
public:
    void put(std::string text);
    // False when fewer than count texts arrived within kPatience.
    bool waitForCount(std::size_t count);
    // False when the text did not arrive within kPatience.
    bool waitFor(const std::string& text);
    std::deque<std::string> texts();

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::string> texts_;
};

// A processor without generated code: the request is one binary-protocol string. "refuse" makes process()
// return false, "throw" throws a non-standard exception, "big:N" answers N bytes, a request longer than
// 1000 bytes is answered with "size:" and its length, anything else with "echo:" and the text.
// beforeReply runs before answering.
class ScriptedProcessor : public apache::thrift::TProcessor
{
public:
    explicit ScriptedProcessor(std::function<void(const std::string&)> beforeReply = {});
    bool process(std::shared_ptr<apache::thrift::protocol::TProtocol> in,
        std::shared_ptr<apache::thrift::protocol::TProtocol> out, void* connectionContext) override;

private:
    std::function<void(const std::string&)> beforeReply_;
};

// TZmqServer::serve() on a thread of its own, stopped and joined at the end; with `apart`, the requests it
// picks are processed apart.
class ServerThread
{
public:
    ServerThread(std::shared_ptr<apache::thrift::TProcessor> processor, int serverRecvPort,
        PostwayNameSpace::TZmqServer::ApartTest apart = {});
    ~ServerThread();
    PostwayNameSpace::TZmqServer& server() { return server_; }
    // Waits for serve() to return; false when it did not within kPatience.
    bool waitUntilServeReturned();

private:
    PostwayNameSpace::TZmqServer server_;
    std::mutex mutex_;
    std::condition_variable returned_;
    bool serveReturned_ = false;
    std::thread thread_;
};

// One call as the client programs make it: a fresh transport, one string out, one string back; with
// follow, the transport reads the port there while it reaches no agent. Throws what the transport or
// protocol throws.
std::string call(
    int clientSendPort, const std::string& text, long timeoutMs = 10000, std::function<int()> follow = {});

} // namespace bus_test
