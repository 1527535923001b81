/*
 * Sends a series of ICMP echo probes to a host and sums them up in a PingInfo: probes sent and
 * lost, minimum, maximum and average reply time, and the last address that answered. runProbes
 * holds the loop and takes the probe as a callable, so one public overload passes in its own
 * EchoProbe while the other builds a probe over a single shared ICMP socket. A probe that reports
 * Failed ends the run at once and marks the result failed.
 */
#include "hostos/ping.h"

#include "hostos/network.h"
#include "platform/icmp_socket.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace hostos::network {
namespace {

constexpr int echoTimeoutMs = 1000;

PingInfo runProbes(PingInfo info, int count, unsigned int interval, const EchoProbe& probe)
{
    // An empty host or a count below one returns the info with nothing sent.
    if (info.host.isEmpty() || count < 1)
        return info;
    unsigned long long sum = 0;
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        // sent is raised before the probe runs, so a Failed probe is counted as sent.
        ++info.sent;
        const EchoReply reply = probe(info.host);
        if (reply.status == EchoReply::Status::Failed) {
            info.failed = true;
            return info;
        }
        if (reply.status == EchoReply::Status::Answered) {
            // The first answer sets both extremes; each later answer can only widen them.
            info.maxTime = answered == 0 ? reply.milliseconds : std::max(info.maxTime, reply.milliseconds);
            info.minTime = answered == 0 ? reply.milliseconds : std::min(info.minTime, reply.milliseconds);
            sum += reply.milliseconds;
            ++answered;
            info.address = reply.address;
            std::printf("Ping %s ResponseTime: %u\n", qPrintable(reply.address), reply.milliseconds);
        } else {
            ++info.lost;
            std::printf("Lost...\n");
        }
        // The sleep follows every probe, the last one included, so a run takes at least count ×
        // interval ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    }
    if (answered > 0)
        info.averageTime = static_cast<unsigned int>(sum / static_cast<unsigned long long>(answered));
    return info;
}

} // namespace

PingInfo::PingInfo(const QString& host)
    : host(host)
{
}

PingInfo ping(const QString& host, int count, unsigned int interval)
{
    // The scheme is stripped first, so info.host and every probe use the bare name.
    PingInfo info(removeScheme(host));
    const auto socket = platform::IcmpSocket::open();
    // Without an ICMP socket the result is marked failed and nothing is sent.
    if (!socket) {
        info.failed = true;
        return info;
    }
    return runProbes(info, count, interval, [&socket](const QString& target) {
        EchoReply reply;
        const auto address = platform::resolveIPv4(target.toUtf8());
        if (!address)
            return reply;
        // Each echo waits at most one second.
        const int time = socket->echo(*address, echoTimeoutMs);
        if (time < 0)
            return reply;
        char text[INET_ADDRSTRLEN] = {};
        // Turns the resolved address back into dotted text for the report.
        inet_ntop(AF_INET, &*address, text, sizeof(text));
        reply.status = EchoReply::Status::Answered;
        reply.milliseconds = static_cast<unsigned int>(time);
        reply.address = QString::fromLatin1(text);
        return reply;
    });
}

PingInfo ping(const QString& host, int count, unsigned int interval, const EchoProbe& probe)
{
    return runProbes(PingInfo(removeScheme(host)), count, interval, probe);
}

} // namespace hostos::network
