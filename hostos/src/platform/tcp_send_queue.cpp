#include "platform/tcp_send_queue.h"

#include "platform/unique_fd.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>

namespace hostos::platform {
namespace {

// An address as IPv6 bytes in network order, an IPv4 one mapped (::ffff:a.b.c.d).
using Address = std::array<std::uint8_t, 16>;

Address mappedIpv4(const void* ipv4)
{
    Address address {};
    address[10] = 0xff;
    address[11] = 0xff;
    std::memcpy(address.data() + 12, ipv4, 4);
    return address;
}

bool parseLiteral(const QString& text, Address& address)
{
    const QByteArray latin = text.toLatin1();
    std::uint8_t ipv4[4];
    if (::inet_pton(AF_INET, latin.constData(), ipv4) == 1) {
        address = mappedIpv4(ipv4);
        return true;
    }
    return ::inet_pton(AF_INET6, latin.constData(), address.data()) == 1;
}

// Whether the address is an IPv4 one, mapped.
bool isIpv4(const Address& address)
{
    return address == mappedIpv4(address.data() + 12);
}

// The socket diagnostics write an address in four 32-bit words, an IPv4 one in the first.
Address addressOf(std::uint8_t family, const __be32 words[4])
{
    if (family == AF_INET)
        return mappedIpv4(words);
    Address address {};
    std::memcpy(address.data(), words, address.size());
    return address;
}

void setWords(std::uint8_t family, const Address& address, __be32 words[4])
{
    if (family == AF_INET)
        std::memcpy(words, address.data() + 12, 4);
    else
        std::memcpy(words, address.data(), address.size());
}

// A connection by its own end: "tcp ADDRESS:PORT" or "tcp6 [ADDRESS]:PORT".
QString keyOf(const inet_diag_msg& message)
{
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(message.idiag_family, message.id.idiag_src, text, sizeof text);
    const QString port = QString::number(ntohs(message.id.idiag_sport));
    if (message.idiag_family == AF_INET)
        return QStringLiteral("tcp %1:%2").arg(QString::fromLatin1(text), port);
    return QStringLiteral("tcp6 [%1]:%2").arg(QString::fromLatin1(text), port);
}

// The family, address and port of a key's end; false for a text that is no key.
bool parseKey(const QString& key, std::uint8_t& family, Address& address, quint16& port)
{
    const int colon = key.lastIndexOf(QLatin1Char(':'));
    QString host = key.mid(0, colon);
    if (host.startsWith(QLatin1String("tcp "))) {
        family = AF_INET;
        host = host.mid(4);
    } else if (host.startsWith(QLatin1String("tcp6 [")) && host.endsWith(QLatin1Char(']'))) {
        family = AF_INET6;
        host = host.mid(6, host.size() - 7);
    } else {
        return false;
    }
    bool ok = false;
    const uint number = key.mid(colon + 1).toUInt(&ok);
    if (!ok || number == 0 || number > 0xffff)
        return false;
    port = static_cast<quint16>(number);
    std::uint8_t bytes[16];
    if (::inet_pton(family, host.toLatin1().constData(), bytes) != 1)
        return false;
    if (family == AF_INET)
        address = mappedIpv4(bytes);
    else
        std::memcpy(address.data(), bytes, sizeof bytes);
    return true;
}

// What a question finds: each connection it names, one by one.
using Found = std::function<void(const inet_diag_msg&)>;

// A netlink socket to the kernel's socket diagnostics, asked one question at a time.
class SocketDiagnostics
{
public:
    SocketDiagnostics()
        : fd_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG))
    {
    }
    bool isOpen() const { return fd_.isValid(); }

    // Every TCP connection of the family to the remote port: the kernel filters by the port as it walks
    // its table, so that only those come back.
    bool list(std::uint8_t family, quint16 remotePort, const Found& found)
    {
        inet_diag_req_v2 request = requestFor(family);
        request.id.idiag_dport = htons(remotePort);
        return ask(request, NLM_F_DUMP, found);
    }

    // The one connection between the two ends, when it is still open: a lookup in the kernel's hash.
    bool lookUp(std::uint8_t family, const Address& local, quint16 localPort, const Address& remote,
        quint16 remotePort, const Found& found)
    {
        inet_diag_req_v2 request = requestFor(family);
        request.id.idiag_sport = htons(localPort);
        request.id.idiag_dport = htons(remotePort);
        setWords(family, local, request.id.idiag_src);
        setWords(family, remote, request.id.idiag_dst);
        request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
        return ask(request, 0, found);
    }

private:
    static inet_diag_req_v2 requestFor(std::uint8_t family)
    {
        inet_diag_req_v2 request {};
        request.sdiag_family = family;
        request.sdiag_protocol = IPPROTO_TCP;
        request.idiag_states = ~0u;
        return request;
    }

    // Sends the question and reads its answer up to its end; false when the kernel refused it or did not
    // answer. A lookup of a connection no longer open answers nothing.
    bool ask(const inet_diag_req_v2& request, std::uint16_t flags, const Found& found)
    {
        struct
        {
            nlmsghdr header;
            inet_diag_req_v2 request;
        } message {};
        message.header.nlmsg_len = sizeof message;
        message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        message.header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
        message.header.nlmsg_seq = ++sequence_;
        message.request = request;
        sockaddr_nl kernel {};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(
                fd_.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
            != static_cast<ssize_t>(sizeof message))
            return false;
        // Aligned for the headers it holds; a dump comes in parts of up to a page or so each.
        alignas(nlmsghdr) char buffer[32768];
        for (;;) {
            const ssize_t received = ::recv(fd_.get(), buffer, sizeof buffer, 0);
            if (received < 0 && errno == EINTR)
                continue;
            if (received <= 0)
                return false;
            int left = static_cast<int>(received);
            for (auto* part = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(part, left);
                 part = NLMSG_NEXT(part, left)) {
                if (part->nlmsg_seq != sequence_)
                    continue;
                if (part->nlmsg_type == NLMSG_DONE)
                    return true;
                if (part->nlmsg_type == NLMSG_ERROR) {
                    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(part));
                    return error->error == 0 || (flags == 0 && error->error == -ENOENT);
                }
                if (part->nlmsg_type == SOCK_DIAG_BY_FAMILY
                    && part->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
                    found(*static_cast<const inet_diag_msg*>(NLMSG_DATA(part)));
                // A lookup answers with one part alone.
                if (flags == 0)
                    return true;
            }
        }
    }

    UniqueFd fd_;
    std::uint32_t sequence_ = 0;
};

// Adds a found connection to `queues` when it goes to the address and port.
Found collectTo(const Address& remote, quint16 remotePort, QMap<QString, qint64>& queues)
{
    return [&remote, remotePort, &queues](const inet_diag_msg& message) {
        if (ntohs(message.id.idiag_dport) == remotePort
            && addressOf(message.idiag_family, message.id.idiag_dst) == remote)
            queues[keyOf(message)] += message.idiag_wqueue;
    };
}

} // namespace

std::optional<QMap<QString, qint64>> sendQueuesTo(const QString& address, quint16 port)
{
    Address remote {};
    if (!parseLiteral(address, remote))
        return std::nullopt;
    SocketDiagnostics diagnostics;
    QMap<QString, qint64> queues;
    const Found found = collectTo(remote, port, queues);
    if (!diagnostics.isOpen() || !diagnostics.list(AF_INET6, port, found))
        return std::nullopt;
    if (isIpv4(remote) && !diagnostics.list(AF_INET, port, found))
        return std::nullopt;
    return queues;
}

std::optional<QMap<QString, qint64>> sendQueuesOn(
    const QString& address, quint16 port, const QStringList& connections)
{
    Address remote {};
    if (!parseLiteral(address, remote))
        return std::nullopt;
    SocketDiagnostics diagnostics;
    if (!diagnostics.isOpen())
        return std::nullopt;
    QMap<QString, qint64> queues;
    const Found found = collectTo(remote, port, queues);
    for (const QString& connection : connections) {
        std::uint8_t family = AF_INET;
        Address local {};
        quint16 localPort = 0;
        if (parseKey(connection, family, local, localPort)
            && !diagnostics.lookUp(family, local, localPort, remote, port, found))
            return std::nullopt;
    }
    return queues;
}

qint64 unsentBytesTo(const QString& address, quint16 port)
{
    qint64 held = 0;
    for (const qint64 queued : sendQueuesTo(address, port).value_or(QMap<QString, qint64>()))
        held += queued;
    return held;
}

} // namespace hostos::platform
