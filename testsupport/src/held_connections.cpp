#include "testsupport/held_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace testsupport {
namespace {

// Below the kernel's usual bound of a listener's queue (net.core.somaxconn, 4,096).
constexpr int kPerListener = 4000;

QString failure(const char* what)
{
    return QStringLiteral("%1: %2").arg(
        QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// A loopback listener on a free port, whose queue takes kPerListener connections; -1 on failure.
int listenOnLoopback(sockaddr_in& address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    address = sockaddr_in {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd, kPerListener) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

HeldConnections::HeldConnections(int count)
{
    const rlim_t needed = static_cast<rlim_t>(count + count / kPerListener + 256);
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < needed
        && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = std::min(files.rlim_max, needed);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    clients_.reserve(static_cast<size_t>(count));
    sockaddr_in listener {};
    for (int held = 0; held < count; ++held) {
        if (held % kPerListener == 0) {
            const int fd = listenOnLoopback(listener);
            if (fd < 0) {
                error_ = failure("a listener");
                return;
            }
            listeners_.push_back(fd);
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error_ = failure("a socket");
            return;
        }
        clients_.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&listener), sizeof listener) != 0) {
            error_ = failure("a connection");
            return;
        }
    }
}

HeldConnections::~HeldConnections()
{
    // The listeners first: they reset the ends they queued, so that the connections leave nothing waiting
    // in the kernel's table once the clients close.
    for (const int fd : listeners_)
        ::close(fd);
    for (const int fd : clients_)
        ::close(fd);
}

} // namespace testsupport
