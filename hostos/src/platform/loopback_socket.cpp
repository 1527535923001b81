#include "platform/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace hostos::platform {

bool waitReadable(int fd, int timeoutMs, int cancelFd)
{
    pollfd fds[2] = { { fd, POLLIN, 0 }, { cancelFd, POLLIN, 0 } };
    int ready;
    do
        ready = ::poll(fds, cancelFd >= 0 ? 2 : 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    // A readable cancel descriptor wins even when fd is ready too. A timeoutMs of -1 waits without
    // limit, as poll does.
    return ready > 0 && fds[0].revents != 0 && fds[1].revents == 0;
}

int listenOnLoopback(quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The zeroed port asks the kernel to choose one, and getsockname then reads which port it
    // chose.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 1) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

int connectToLoopback(quint16 port, int timeoutMs)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd writable { fd, POLLOUT, 0 };
        int error = 0;
        socklen_t length = sizeof(error);
        connected = ::poll(&writable, 1, timeoutMs) > 0
            && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    // The socket is made blocking again before it is returned. A connect that fails at once, times
    // out or reports an SO_ERROR closes the socket and gives -1.
    if (!connected || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace hostos::platform
