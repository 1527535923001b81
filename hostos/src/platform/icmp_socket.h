#pragma once

#include <QByteArray>

#include <netinet/in.h>

#include <memory>
#include <optional>

namespace hostos::platform {

// The IPv4 address of a host name or dotted text (getaddrinfo); none for a name that starts with
// '-' or cannot be resolved.
std::optional<in_addr> resolveIPv4(const QByteArray& host);

// An ICMP echo socket: a datagram socket where net.ipv4.ping_group_range admits the caller's
// group, otherwise a raw socket, which needs root or CAP_NET_RAW. One thread at a time.
class IcmpSocket
{
public:
    enum class Kind { Datagram, Raw };

    // Datagram when allowed, else raw; null when neither can be opened.
    static std::unique_ptr<IcmpSocket> open();
    static std::unique_ptr<IcmpSocket> open(Kind kind);
    ~IcmpSocket();
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    Kind kind() const { return socketKind; }

    // Round trip in whole milliseconds of one echo without data; -1 when no reply came in time.
    int echo(const in_addr& to, int timeoutMs);

private:
    IcmpSocket(int fd, Kind kind);
    bool isReplyTo(const unsigned char* packet, size_t length, quint16 sequence) const;

    int fd;
    Kind socketKind;
    quint16 identifier;
};

} // namespace hostos::platform
