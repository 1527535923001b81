#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace hostos::platform {

// The bytes this host's network stack still holds to send on TCP connections to the address (an IPv4 or
// IPv6 literal) and port: written by a process, which may have ended since, and not yet taken by the
// peer. Asked of the kernel's socket diagnostics of this network namespace, whoever's the connections
// are; an IPv4 address also matches connections to it from IPv6 sockets. 0 when there are none, the
// address is no literal or the kernel cannot be asked. Any thread.
qint64 unsentBytesTo(const QString& address, quint16 port);

// The same connections one by one, each by its own end ("tcp ADDRESS:PORT" or "tcp6 [ADDRESS]:PORT",
// unique while it lasts), with the bytes held on it; no value when the address is no literal or the kernel
// cannot be asked. The kernel walks its whole table of connections for the answer, a cost that grows with
// every connection of the host (about a millisecond for every 2,000).
std::optional<QMap<QString, qint64>> sendQueuesTo(const QString& address, quint16 port);

// Those of `connections` (keys of sendQueuesTo) still open to the address and port, with the bytes held
// on each: each looked up alone, at a cost that does not grow with the host's other connections. No value
// when the address is no literal or the kernel cannot be asked.
std::optional<QMap<QString, qint64>> sendQueuesOn(
    const QString& address, quint16 port, const QStringList& connections);

} // namespace hostos::platform
