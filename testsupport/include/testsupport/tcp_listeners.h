#pragma once

#include <sys/types.h>

#include <QList>

namespace testsupport {

// The ports of the TCP sockets (IPv4 and IPv6) on which a process or any process it started listens,
// read from /proc: the sockets among their open files that the kernel's tables of their network
// namespace show listening. Sorted, each port once.
QList<int> listeningTcpPorts(pid_t process);

} // namespace testsupport
