/*
 * Gives the bus tests their moving parts, with every wait bounded by kPatience so that a hang
 * shows up as a failed check. BusContext hands a ZeroMQ context to Postway for the life of one
 * test. ReservedPort holds loopback ports, SocketWatch reads socket monitor events, and Inbox is a
 * lock-guarded list of texts that tests wait on. A request travels from call(), which opens a
 * fresh TZmqClientPrivate transport and writes one binary-protocol string, to a TZmqServer serving
 * on ServerThread's own thread, whose ScriptedProcessor picks its reply from the request text.
 */
#include "bus_fixture.h"

#include "postway/postway.h"
#include "postway/tzmq_client_private.h"

#include <thrift/protocol/TBinaryProtocol.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

namespace bus_test {

// One I/O thread and at most 1023 sockets.
BusContext::BusContext()
    : context_(1, 1023)
{
    PostwayNameSpace::Postway::Init(&context_);
}

BusContext::~BusContext()
{
    // Unregistered before closing, so the bus makes no new socket on it; close() then blocks until
    // the sockets already made on it are closed.
    PostwayNameSpace::Postway::Init(nullptr);
    context_.close();
}

ReservedPort::ReservedPort(bool listening)
    : fd_(socket(AF_INET, SOCK_STREAM, 0))
{
    // The zeroed port asks the kernel for a free ephemeral port, which getsockname() reads back
    // below.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Without listen() the port is bound but refuses connections; with it, a later bind elsewhere
    // to the same port fails.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0
        || (listening && listen(fd_, 1) != 0)
        || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot reserve a loopback port");
    port_ = ntohs(address.sin_port);
}

ReservedPort::~ReservedPort()
{
    if (fd_ >= 0)
        close(fd_);
}

SocketWatch::SocketWatch(zmq::context_t& context, zmq::socket_t& socket, int events)
    : events_(context, zmq::socket_type::pair)
{
    // Each watch needs its own inproc name, since a second monitor bound to the same endpoint
    // would fail.
    static std::atomic<int> watches { 0 };
    const std::string endpoint = "inproc://socket-watch-" + std::to_string(++watches);
    if (zmq_socket_monitor(socket.handle(), endpoint.c_str(), events) != 0)
        throw std::runtime_error("cannot monitor the socket");
    // Bounds recv() in next(), so a missing event gives 0 instead of blocking forever.
    events_.set(zmq::sockopt::rcvtimeo,
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count()));
    events_.connect(endpoint);
}

HandshakeWatch::HandshakeWatch(zmq::context_t& context, zmq::socket_t& socket)
    : SocketWatch(context, socket,
        ZMQ_EVENT_HANDSHAKE_SUCCEEDED | ZMQ_EVENT_HANDSHAKE_FAILED_NO_DETAIL
            | ZMQ_EVENT_HANDSHAKE_FAILED_PROTOCOL | ZMQ_EVENT_HANDSHAKE_FAILED_AUTH)
{
}

int SocketWatch::next()
{
    // Two frames: the event number (16 bits) with its value, then the endpoint.
    zmq::message_t event;
    zmq::message_t endpoint;
    if (!events_.recv(event) || event.size() < sizeof(uint16_t) || !events_.recv(endpoint))
        return 0;
    uint16_t number = 0;
    // Copied rather than cast, because the frame's data need not be aligned for a uint16_t.
    std::memcpy(&number, event.data(), sizeof number);
    return number;
}

void Inbox::put(std::string text)
{
    // Notified under the lock: a test that sees the text may destroy the inbox at once, while a subscriber
    // thread it no longer joins (one stopped from inside its callback) would still be about to notify.
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(std::move(text));
    arrived_.notify_all();
}

bool Inbox::waitForCount(std::size_t count)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also covers texts that arrived before the wait and spurious wakeups; on
    // timeout it returns the predicate's last result.
    return arrived_.wait_for(lock, kPatience, [&] { return texts_.size() >= count; });
}

bool Inbox::waitFor(const std::string& text)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(
        lock, kPatience, [&] { return std::find(texts_.begin(), texts_.end(), text) != texts_.end(); });
}

std::deque<std::string> Inbox::texts()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy, so that the caller can iterate without holding the lock while other threads keep
    // putting texts.
    return texts_;
}

ScriptedProcessor::ScriptedProcessor(std::function<void(const std::string&)> beforeReply)
    : beforeReply_(std::move(beforeReply))
{
}

bool ScriptedProcessor::process(std::shared_ptr<apache::thrift::protocol::TProtocol> in,
    std::shared_ptr<apache::thrift::protocol::TProtocol> out, void*)
{
    std::string request;
    // The request is a bare string, with no message envelope before it.
    in->readString(request);
    if (request == "refuse")
        return false;
    if (request == "throw")
        throw 42;
    if (beforeReply_)
        beforeReply_(request);
    std::string reply;
    // A prefix test: "big:5" gives "rrrrr".
    if (request.rfind("big:", 0) == 0)
        reply.assign(std::stoul(request.substr(4)), 'r');
    else if (request.size() > 1000)
        reply = "size:" + std::to_string(request.size());
    else
        reply = "echo:" + request;
    out->writeString(reply);
    // The reply only leaves on flush.
    out->getTransport()->flush();
    return true;
}

ServerThread::ServerThread(std::shared_ptr<apache::thrift::TProcessor> processor, int serverRecvPort,
    PostwayNameSpace::TZmqServer::ApartTest apart)
    : server_(std::move(processor), 0, serverRecvPort)
{
    if (apart)
        server_.ProcessApart(std::move(apart));
    // thread_ is the last member, so the mutex, the condition and the flag exist before the thread
    // can touch them.
    thread_ = std::thread([this] {
        server_.serve();
        // The flag is set under the lock, so a waiter cannot check it and then miss the notify.
        std::lock_guard<std::mutex> lock(mutex_);
        serveReturned_ = true;
        returned_.notify_all();
    });
}

ServerThread::~ServerThread()
{
    // stop() comes first so that serve() returns and join() does not wait forever.
    server_.stop();
    thread_.join();
}

bool ServerThread::waitUntilServeReturned()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Only waits; joining is left to the destructor.
    return returned_.wait_for(lock, kPatience, [&] { return serveReturned_; });
}

std::string call(int clientSendPort, const std::string& text, long timeoutMs, std::function<int()> follow)
{
    auto transport = std::make_shared<PostwayNameSpace::TZmqClientPrivate>(clientSendPort, 5566);
    if (follow)
        transport->FollowPort(std::move(follow));
    apache::thrift::protocol::TBinaryProtocol protocol(transport);
    transport->open();
    transport->SetTimeout(timeoutMs);
    protocol.writeString(text);
    transport->flush();
    std::string reply;
    protocol.readString(reply);
    transport->close();
    return reply;
}

} // namespace bus_test
