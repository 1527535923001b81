#include "hostos/network.h"

#include "platform/loopback_socket.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

namespace hostos::network {
namespace {

constexpr int attempts = 3;
// Every wait is bounded, so an attempt whose other side failed still ends and joins its threads.
constexpr int waitMs = 3000;

bool serverSide(std::promise<quint16>& listening, int clientFailed)
{
    quint16 port = 0;
    const int listener = platform::listenOnLoopback(port);
    if (listener < 0) {
        listening.set_value(0);
        return false;
    }
    listening.set_value(port);
    bool received = false;
    if (platform::waitReadable(listener, waitMs, clientFailed)) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            char byte = 0;
            // A peer that closes without sending still proved the connection.
            received = platform::waitReadable(connection, waitMs, clientFailed)
                && ::recv(connection, &byte, 1, 0) >= 0;
            ::close(connection);
        }
    }
    ::close(listener);
    return received;
}

bool clientSide(quint16 port)
{
    const int fd = platform::connectToLoopback(port, waitMs);
    if (fd < 0)
        return false;
    const bool sent = ::send(fd, "0", 1, MSG_NOSIGNAL) == 1;
    ::close(fd);
    return sent;
}

bool attemptOnce()
{
    // The client's failure wakes the server at once instead of leaving it to its time-out.
    const int clientFailed = ::eventfd(0, EFD_CLOEXEC);
    if (clientFailed < 0)
        return false;
    std::atomic<bool> ok { true };
    std::promise<quint16> listening;
    std::future<quint16> port = listening.get_future();
    std::thread server([&] {
        if (!serverSide(listening, clientFailed))
            ok = false;
    });
    const quint16 listeningPort = port.get();
    if (listeningPort == 0) {
        server.join();
        ::close(clientFailed);
        return false;
    }
    std::thread client([&] {
        if (!clientSide(listeningPort)) {
            ok = false;
            ::eventfd_write(clientFailed, 1);
        }
    });
    client.join();
    server.join();
    ::close(clientFailed);
    return ok;
}

} // namespace

bool tryAccessNetwork()
{
    for (int i = 0; i < attempts; ++i) {
        if (attemptOnce())
            return true;
    }
    return false;
}

} // namespace hostos::network
