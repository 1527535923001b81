/*
 * Plays a bus peer under a test's control: it listens on loopback TCP ports, sends each connection
 * a ZMTP 3.0 server greeting for the chosen mechanism, and records every byte it receives. One
 * thread from start() polls the stop eventfd, the listeners and the connections. The first whole
 * frame after a connection's greeting is counted, and with refuse set it is answered with an ERROR
 * command.
 */
#include "testsupport/bus_stranger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {
namespace {

constexpr int kGreetingSize = 64;

// ZMTP 3.0: signature, version, the mechanism's name in 20 bytes, as-server, filler.
QByteArray greeting(BusStranger::Mechanism mechanism)
{
    // Bytes not set below stay zero, which pads the mechanism name to its 20 bytes from offset 12
    // and fills everything after offset 32.
    QByteArray bytes(kGreetingSize, '\0');
    bytes[0] = '\xff';
    bytes[9] = '\x7f';
    bytes[10] = 3;
    const char* name = mechanism == BusStranger::Mechanism::Curve ? "CURVE"
        : mechanism == BusStranger::Mechanism::Plain              ? "PLAIN"
                                                                  : "NULL";
    std::memcpy(bytes.data() + 12, name, std::strlen(name));
    bytes[32] = 1;
    return bytes;
}

// A command frame "ERROR" with the status text "400".
QByteArray refusal()
{
    QByteArray body;
    body.append(char(5)).append("ERROR").append(char(3)).append("400");
    // A flags byte, one size byte, then the body: with these strings the body is 1+5+1+3 = 10
    // bytes, so the frame is 12.
    return QByteArray(1, '\x04') + char(body.size()) + body;
}

// Whether bytes (after the greeting) hold one whole frame.
bool holdsWholeFrame(const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return false;
    const auto flags = static_cast<unsigned char>(bytes[0]);
    // Without the 0x02 flag the size is the one byte after the flags, so a size byte of 10 needs
    // 12 bytes in all; with it, eight big-endian size bytes follow and the frame needs 9 + size.
    if ((flags & 0x02) == 0)
        return bytes.size() >= 2 + static_cast<unsigned char>(bytes[1]);
    if (bytes.size() < 9)
        return false;
    quint64 size = 0;
    for (int i = 1; i < 9; ++i)
        size = (size << 8) | static_cast<unsigned char>(bytes[i]);
    return static_cast<quint64>(bytes.size()) >= 9 + size;
}

void writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE; on any error the
        // remaining bytes are dropped without a report.
        const ssize_t written = ::send(fd, data, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}

} // namespace

BusStranger::BusStranger(Mechanism mechanism, bool refuse)
    : mechanism_(mechanism)
    , refuse_(refuse)
    , stopEvent_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

BusStranger::~BusStranger()
{
    const std::uint64_t one = 1;
    // Wakes the poll in serve() so the thread returns; descriptors are closed only after the join,
    // so the thread never polls a closed one.
    if (stopEvent_ >= 0 && ::write(stopEvent_, &one, sizeof one) < 0)
        std::perror("bus stranger: stop");
    if (thread_.joinable())
        thread_.join();
    for (const auto& connection : connectionsByFd_)
        ::close(connection.first);
    for (const int listener : listeners_)
        ::close(listener);
    if (stopEvent_ >= 0)
        ::close(stopEvent_);
}

// Port 0 takes any free port; the port actually bound is read back and returned, -1 on failure.
// The serving thread reads listeners_ without a lock, so listeners are added before start().
int BusStranger::listen(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // As a bus would: a port in TIME_WAIT is taken over.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    listeners_.push_back(fd);
    return ntohs(address.sin_port);
}

void BusStranger::start()
{
    thread_ = std::thread([this] { serve(); });
}

QByteArray BusStranger::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void BusStranger::serve()
{
    while (true) {
        // Rebuilt each round in a fixed order (stop event, every listener, every connection),
        // which is what lets the index below tell a listener from a connection.
        std::vector<pollfd> items { { stopEvent_, POLLIN, 0 } };
        for (const int listener : listeners_)
            items.push_back({ listener, POLLIN, 0 });
        for (const auto& connection : connectionsByFd_)
            items.push_back({ connection.first, POLLIN, 0 });
        if (::poll(items.data(), items.size(), -1) < 0)
            continue;
        if (items[0].revents != 0)
            return;
        for (std::size_t i = 1; i < items.size(); ++i) {
            if (items[i].revents == 0)
                continue;
            const int fd = items[i].fd;
            if (i <= listeners_.size()) {
                accept(fd);
            } else if (!read(fd, connectionsByFd_[fd])) {
                ::close(fd);
                connectionsByFd_.erase(fd);
            }
        }
    }
}

void BusStranger::accept(int listener)
{
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    ++connections_;
    // A fresh Connection, so a reused descriptor number starts with no input and unanswered; the
    // greeting goes out before the peer sends anything.
    connectionsByFd_[fd] = Connection();
    writeAll(fd, greeting(mechanism_));
}

bool BusStranger::read(int fd, Connection& connection)
{
    char buffer[4096];
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    if (count <= 0)
        return false;
    connection.input.append(buffer, static_cast<int>(count));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<int>(count));
    }
    // Fires once per connection: with the 64-byte greeting and a short frame whose size byte is
    // 10, it first fires when the input reaches 76 bytes.
    if (!connection.answered && connection.input.size() > kGreetingSize
        && holdsWholeFrame(connection.input.mid(kGreetingSize))) {
        connection.answered = true;
        ++commands_;
        if (refuse_)
            writeAll(fd, refusal());
    }
    return true;
}

} // namespace testsupport
