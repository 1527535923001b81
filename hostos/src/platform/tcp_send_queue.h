#pragma once

#include <QString>

namespace hostos::platform {

// The bytes this host's network stack still holds to send on TCP connections to the address (an IPv4 or
// IPv6 literal) and port: written by a process, which may have ended since, and not yet taken by the
// peer. Read from /proc/net/tcp and /proc/net/tcp6 of this network namespace, whoever's the connections
// are; an IPv4 address also matches connections to it from IPv6 sockets. 0 when there are none, the
// address is no literal or the tables cannot be read. Any thread.
qint64 unsentBytesTo(const QString& address, quint16 port);

} // namespace hostos::platform
