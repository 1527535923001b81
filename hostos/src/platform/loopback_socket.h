#pragma once

#include <QtGlobal>

namespace hostos::platform {

// Waits until fd is readable (a connection to accept, data or a close to read); false on time-out
// or when cancelFd (when >= 0) becomes readable first.
bool waitReadable(int fd, int timeoutMs, int cancelFd = -1);

// A TCP socket listening on 127.0.0.1 at a free port, backlog 1; -1 when loopback refuses.
int listenOnLoopback(quint16& port);

// A TCP socket connected to 127.0.0.1:port within timeoutMs; -1 when that failed.
int connectToLoopback(quint16 port, int timeoutMs);

} // namespace hostos::platform
