#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace hostos::platform {

// The bytes this host's network stack still holds to send on TCP connections to the address (an IPv4 or
// IPv6 literal) and port: written by a process, which may have ended since, and not yet taken by the
// peer. Read from /proc/net/tcp and /proc/net/tcp6 of this network namespace, whoever's the connections
// are; an IPv4 address also matches connections to it from IPv6 sockets. 0 when there are none, the
// address is no literal or the tables cannot be read. Any thread.
qint64 unsentBytesTo(const QString& address, quint16 port);

// The same connections one by one, each by its own end as the tables write it ("tcp LOCAL" or "tcp6
// LOCAL", unique while it lasts), with the bytes held on it; no value when the address is no literal.
std::optional<QMap<QString, qint64>> sendQueuesTo(const QString& address, quint16 port);

} // namespace hostos::platform
