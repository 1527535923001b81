#include "platform/tcp_send_queue.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace hostos::platform {
namespace {

// An address as IPv6 bytes in network order, an IPv4 one mapped (::ffff:a.b.c.d).
using Address = std::array<std::uint8_t, 16>;

Address mappedIpv4(const std::uint8_t* ipv4)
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

// The kernel prints an address as the 32-bit words of its network-order bytes, each as this host reads
// it: reading the words back the same way gives the bytes in network order again.
bool parseTableAddress(const QByteArray& hex, Address& address)
{
    if (hex.size() != 8 && hex.size() != 32)
        return false;
    std::uint8_t bytes[16] = {};
    for (int word = 0; word < hex.size() / 8; ++word) {
        bool ok = false;
        const std::uint32_t value = hex.mid(word * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        std::memcpy(bytes + word * 4, &value, sizeof value);
    }
    if (hex.size() == 8)
        address = mappedIpv4(bytes);
    else
        std::memcpy(address.data(), bytes, sizeof bytes);
    return true;
}

// One table's connections to the address and port, each by its own end ("TABLE LOCAL", the local end as
// the table writes it), with the bytes held on it. A line: "sl local remote st tx_queue:rx_queue ...",
// the remote end as "ADDRESS:PORT" in hex.
void sendQueuesIn(const char* table, const Address& address, quint16 port, QMap<QString, qint64>& queues)
{
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly))
        return;
    file.readLine(); // the column names
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 5)
            continue;
        const QList<QByteArray> remote = fields[2].split(':');
        const QList<QByteArray> held = fields[4].split(':');
        Address remoteAddress {};
        if (remote.size() != 2 || held.size() != 2 || !parseTableAddress(remote[0], remoteAddress))
            continue;
        bool portOk = false;
        bool queueOk = false;
        const uint remotePort = remote[1].toUInt(&portOk, 16);
        const qint64 queued = held[0].toLongLong(&queueOk, 16);
        if (portOk && queueOk && remotePort == port && remoteAddress == address) {
            const QString key = QString::fromLatin1(table).section(QLatin1Char('/'), -1) + QLatin1Char(' ')
                + QString::fromLatin1(fields[1]);
            queues[key] += queued;
        }
    }
}

} // namespace

std::optional<QMap<QString, qint64>> sendQueuesTo(const QString& address, quint16 port)
{
    Address parsed {};
    if (!parseLiteral(address, parsed))
        return std::nullopt;
    QMap<QString, qint64> queues;
    sendQueuesIn("/proc/net/tcp", parsed, port, queues);
    sendQueuesIn("/proc/net/tcp6", parsed, port, queues);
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
