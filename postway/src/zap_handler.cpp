#include "zap_handler.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace PostwayNameSpace::zap {

const char kDomain[] = "kivra";

namespace {

const char kEndpoint[] = "inproc://zeromq.zap.01";
const char kVersion[] = "1.0";

// One running handler; shared with its thread, which may outlive every other reference.
struct Handler
{
    void* context = nullptr;
    std::string clientKey;
    std::string agentKey;
    zmq::socket_t socket;
    std::atomic<bool> ended { false };
};

std::mutex handlersMutex;
// Guarded by handlersMutex. Ended handlers are replaced: a new context may reuse an old one's address.
std::vector<std::shared_ptr<Handler>> handlers;

bool equalInConstantTime(const zmq::message_t& given, const std::string& expected)
{
    if (given.size() != expected.size())
        return false;
    const auto* bytes = static_cast<const unsigned char*>(given.data());
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(bytes[i] ^ static_cast<unsigned char>(expected[i]));
    return difference == 0;
}

bool isText(const zmq::message_t& frame, const char* text)
{
    return frame.to_string_view() == text;
}

std::mutex closingMutex;
// Guarded by closingMutex: the routing ids of the server sockets that admit nobody any more, and when each
// server socket last admitted a caller.
std::set<std::string> closingServers;
std::map<std::string, std::chrono::steady_clock::time_point> lastAdmissions;

// Whether the server socket still admits callers; when it does, the admission is noted.
bool admitsCallers(const zmq::message_t& serverIdFrame)
{
    const std::string serverId = serverIdFrame.to_string();
    std::lock_guard<std::mutex> lock(closingMutex);
    if (closingServers.count(serverId) != 0)
        return false;
    if (!serverId.empty())
        lastAdmissions[serverId] = std::chrono::steady_clock::now();
    return true;
}

// Request: version, request id, domain, address, identity (the server socket's routing id), mechanism, then
// CURVE's one credential: the client's public key, which its handshake proved it holds the secret key of.
// The agent's own key is let in also by a server that is ending: the next agent asks with it whether the
// port it wants is still its predecessor's, and calls nothing.
bool admits(const std::vector<zmq::message_t>& request, const Handler& handler)
{
    if (request.size() != 7 || !isText(request[0], kVersion) || !isText(request[2], kDomain)
        || !isText(request[5], "CURVE"))
        return false;
    if (equalInConstantTime(request[6], handler.agentKey))
        return true;
    return equalInConstantTime(request[6], handler.clientKey) && admitsCallers(request[4]);
}

void answer(zmq::socket_t& socket, const std::vector<zmq::message_t>& request, bool admitted)
{
    const std::string requestId = request.size() > 1 ? request[1].to_string() : std::string();
    const std::string reply[] = { kVersion, requestId, admitted ? "200" : "400",
        admitted ? "OK" : "not a peer of this bus", std::string(), std::string() };
    const std::size_t count = sizeof reply / sizeof reply[0];
    for (std::size_t i = 0; i < count; ++i)
        socket.send(zmq::buffer(reply[i]), i + 1 < count ? zmq::send_flags::sndmore : zmq::send_flags::none);
}

// One request and its answer. Throws zmq::error_t when the context ends or a signal interrupts the wait.
void answerOne(Handler& handler)
{
    std::vector<zmq::message_t> request;
    do {
        zmq::message_t frame;
        // Blocks until a handshake asks.
        if (!handler.socket.recv(frame))
            return;
        request.push_back(std::move(frame));
    } while (request.back().more());
    answer(handler.socket, request, admits(request, handler));
}

void serve(const std::shared_ptr<Handler>& handler)
{
    while (true) {
        try {
            answerOne(*handler);
        } catch (const zmq::error_t& error) {
            // Without its handler every handshake of the bus would fail: only the context's end stops it.
            if (error.num() != EINTR)
                break;
        }
    }
    handler->ended = true;
    // Closed here, so that the context's destruction can finish.
    handler->socket.close();
}

} // namespace

bool ensureHandler(zmq::context_t& context, const std::string& clientKey, const std::string& agentKey)
{
    std::lock_guard<std::mutex> lock(handlersMutex);
    for (const auto& handler : handlers) {
        if (handler->context == context.handle() && !handler->ended)
            return true;
    }
    auto handler = std::make_shared<Handler>();
    handler->context = context.handle();
    handler->clientKey = clientKey;
    handler->agentKey = agentKey;
    try {
        zmq::socket_t socket(context, zmq::socket_type::rep);
        socket.set(zmq::sockopt::linger, 0);
        socket.bind(kEndpoint);
        handler->socket = std::move(socket);
    } catch (const zmq::error_t&) {
        return false;
    }
    // Detached: it ends with the context, which a program may destroy only at exit.
    std::thread(serve, handler).detach();
    handlers.erase(
        std::remove_if(handlers.begin(), handlers.end(), [](const auto& old) { return old->ended.load(); }),
        handlers.end());
    handlers.push_back(std::move(handler));
    return true;
}

std::chrono::steady_clock::time_point stopAdmitting(const std::string& serverId)
{
    std::lock_guard<std::mutex> lock(closingMutex);
    if (serverId.empty())
        return {};
    closingServers.insert(serverId);
    const auto admitted = lastAdmissions.find(serverId);
    return admitted == lastAdmissions.end() ? std::chrono::steady_clock::time_point() : admitted->second;
}

void admitAgain(const std::string& serverId)
{
    std::lock_guard<std::mutex> lock(closingMutex);
    closingServers.erase(serverId);
    lastAdmissions.erase(serverId);
}

} // namespace PostwayNameSpace::zap
