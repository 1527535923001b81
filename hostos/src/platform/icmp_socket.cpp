/*
 * Sends ICMP echo requests and times their replies. open tries a datagram ICMP socket first and
 * falls back to a raw one, and each socket gets its identifier once. Every echo takes a sequence
 * number from a process-wide counter, builds an 8-byte request, sends it, and polls until a
 * matching reply from the target arrives or the deadline passes. isReplyTo decides what matches,
 * reading past the IP header on raw sockets.
 */
#include "platform/icmp_socket.h"

#include <netdb.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace hostos::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Internet checksum: big-endian 16-bit words are summed, an odd last byte is padded with zero,
// carries are folded back in, and the sum is complemented. For example, an echo with identifier 1
// and sequence 1 gives words 0x0800+0x0000+0x0001+0x0001 = 0x0802, so the checksum is 0xF7FD.
quint16 checksum(const unsigned char* data, size_t length)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<quint32>(data[i] << 8 | data[i + 1]);
    if (length % 2)
        sum += static_cast<quint32>(data[length - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<quint16>(~sum);
}

quint16 nextSequence()
{
    static std::atomic<quint16> sequence { 0 };
    return ++sequence;
}

quint16 nextIdentifier()
{
    static std::atomic<quint16> counter { 0 };
    // The process id keeps the identifiers of different processes apart, and the counter separates
    // sockets within one process. The sum wraps to 16 bits.
    return static_cast<quint16>(::getpid() * 31 + ++counter);
}

} // namespace

std::optional<in_addr> resolveIPv4(const QByteArray& host)
{
    // A name like "-f" must never be taken for anything but a name.
    if (host.isEmpty() || host.startsWith('-'))
        return std::nullopt;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

std::unique_ptr<IcmpSocket> IcmpSocket::open()
{
    if (auto datagram = open(Kind::Datagram))
        return datagram;
    return open(Kind::Raw);
}

std::unique_ptr<IcmpSocket> IcmpSocket::open(Kind kind)
{
    const int type = kind == Kind::Datagram ? SOCK_DGRAM : SOCK_RAW;
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<IcmpSocket>(new IcmpSocket(fd, kind));
}

IcmpSocket::IcmpSocket(int fd, Kind kind)
    : fd(fd)
    , socketKind(kind)
    , identifier(nextIdentifier())
{
}

IcmpSocket::~IcmpSocket()
{
    ::close(fd);
}

int IcmpSocket::echo(const in_addr& to, int timeoutMs)
{
    const quint16 sequence = nextSequence();
    unsigned char request[ICMP_MINLEN] = {};
    request[0] = ICMP_ECHO;
    request[4] = static_cast<unsigned char>(identifier >> 8);
    request[5] = static_cast<unsigned char>(identifier);
    request[6] = static_cast<unsigned char>(sequence >> 8);
    request[7] = static_cast<unsigned char>(sequence);
    const quint16 sum = checksum(request, sizeof(request));
    request[2] = static_cast<unsigned char>(sum >> 8);
    request[3] = static_cast<unsigned char>(sum);

    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_addr = to;
    const auto start = Clock::now();
    if (::sendto(fd, request, sizeof(request), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target))
        < 0)
        return -1;

    // The deadline counts from before the send. A time-out of zero or less makes the poll return
    // at once without waiting.
    const auto deadline = start + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    unsigned char packet[1500];
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd readable { fd, POLLIN, 0 };
        const int ready = ::poll(&readable, 1, left > 0 ? static_cast<int>(left) : 0);
        // An interrupted poll retries with the time still left; a time-out or any other poll error
        // ends with -1.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        sockaddr_in from {};
        socklen_t fromLength = sizeof(from);
        const ssize_t length
            = ::recvfrom(fd, packet, sizeof(packet), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Packets from other hosts or for other requests are dropped, and the loop waits again
        // until the deadline.
        if (length > 0 && from.sin_addr.s_addr == to.s_addr
            && isReplyTo(packet, static_cast<size_t>(length), sequence)) {
            return static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        }
    }
}

bool IcmpSocket::isReplyTo(const unsigned char* packet, size_t length, quint16 sequence) const
{
    // A raw socket sees every ICMP packet with its IP header; a datagram socket only its own replies.
    size_t offset = 0;
    if (socketKind == Kind::Raw) {
        if (length < sizeof(iphdr))
            return false;
        // ihl counts 32-bit words, so an ihl of 5 means 20 header bytes before the ICMP message.
        offset = static_cast<size_t>(reinterpret_cast<const iphdr*>(packet)->ihl) * 4;
    }
    if (length < offset + ICMP_MINLEN)
        return false;
    const unsigned char* icmp = packet + offset;
    const quint16 replyIdentifier = static_cast<quint16>(icmp[4] << 8 | icmp[5]);
    const quint16 replySequence = static_cast<quint16>(icmp[6] << 8 | icmp[7]);
    // The identifier is compared on raw sockets only, since a datagram socket receives only its
    // own replies.
    return icmp[0] == ICMP_ECHOREPLY && replySequence == sequence
        && (socketKind == Kind::Datagram || replyIdentifier == identifier);
}

} // namespace hostos::platform
