/*
 * Measures ICMP echo round trips. Each probe resolves the host to IPv4 and opens a fresh ICMP
 * socket, and gives -1 when either step or the echo fails.
 */
#include "hostos/network.h"

#include "platform/icmp_socket.h"

namespace hostos::network {
namespace {

// checkPing waits only 50 ms, so a host that answers more slowly counts as unreachable.
constexpr int quickProbeTimeoutMs = 50;

int probeOnce(const QByteArray& host, int timeoutMs)
{
    const auto address = platform::resolveIPv4(host);
    if (!address)
        return -1;
    const auto socket = platform::IcmpSocket::open();
    return socket ? socket->echo(*address, timeoutMs) : -1;
}

} // namespace

bool checkPing(const QString& host)
{
    return probeOnce(host.toUtf8(), quickProbeTimeoutMs) >= 0;
}

int getPingTime(const std::string& host, int timeoutMs, int count)
{
    int best = -1;
    for (int i = 0; i < count; ++i) {
        const int time = probeOnce(QByteArray::fromStdString(host), timeoutMs);
        // Keeps the fastest successful probe: times -1, 30, 12 give 12, while all failures or a
        // count of zero or less leave -1.
        if (time >= 0 && (best < 0 || time < best))
            best = time;
    }
    return best;
}

} // namespace hostos::network
