#include "loopback.h"

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <utility>

namespace PostwayNameSpace::loopback {

std::string endpoint(int port)
{
    return "tcp://127.0.0.1:" + std::to_string(port);
}

namespace {

std::mutex offersMutex;
// Guarded by offersMutex: (context, port) -> the broker offering it.
std::map<std::pair<void*, int>, const void*> offers;

} // namespace

std::string inProcessEndpoint(int port)
{
    return "inproc://postway.server-receive." + std::to_string(port);
}

void offerInProcess(void* context, int port, const void* owner)
{
    std::lock_guard<std::mutex> lock(offersMutex);
    offers[{ context, port }] = owner;
}

void withdrawInProcess(void* context, int port, const void* owner)
{
    std::lock_guard<std::mutex> lock(offersMutex);
    const auto offer = offers.find({ context, port });
    if (offer != offers.end() && offer->second == owner)
        offers.erase(offer);
}

std::string serverEndpoint(void* context, int port)
{
    std::lock_guard<std::mutex> lock(offersMutex);
    return offers.count({ context, port }) != 0 ? inProcessEndpoint(port) : endpoint(port);
}

int bind(zmq::socket_t& socket, int port)
{
    // The wildcard lets the kernel pick a port, which boundPort then reads back.
    const std::string address = port == 0 ? std::string("tcp://127.0.0.1:*") : endpoint(port);
    if (zmq_bind(socket.handle(), address.c_str()) != 0)
        return -1;
    return boundPort(socket);
}

int boundPort(zmq::socket_t& socket)
{
    char buffer[256] = {};
    size_t size = sizeof buffer;
    if (zmq_getsockopt(socket.handle(), ZMQ_LAST_ENDPOINT, buffer, &size) != 0)
        return -1;
    const std::string text(buffer);
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return -1;
    try {
        return std::stoi(text.substr(colon + 1));
    } catch (const std::exception&) {
        return -1;
    }
}

int boundedTimeout(long timeoutMs)
{
    if (timeoutMs < 0)
        return kUnboundedTimeoutMs;
    // For example, 5000000000 ms is clamped to INT_MAX.
    return timeoutMs > INT_MAX ? INT_MAX : static_cast<int>(timeoutMs);
}

bool poll(zmq_pollitem_t* items, int count, long timeoutMs)
{
    while (zmq_poll(items, count, timeoutMs) < 0) {
        if (zmq_errno() != EINTR)
            return false;
    }
    return true;
}

} // namespace PostwayNameSpace::loopback
