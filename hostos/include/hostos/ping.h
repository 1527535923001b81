#pragma once

#include <QString>

#include <functional>

namespace hostos::network {

// How well a host answers a series of ICMP echoes.
struct PingInfo
{
    explicit PingInfo(const QString& host = QString());

    int sent = 0;
    int lost = 0;
    QString address; // the address that answered the last answered echo
    QString host; // the host pinged, scheme removed
    unsigned int maxTime = 0;
    unsigned int minTime = 0;
    unsigned int averageTime = 0; // integer mean of the answered echoes
    bool failed = false; // echoes could not be sent at all
};

// The outcome of one echo.
struct EchoReply
{
    enum class Status { Answered, Lost, Failed };
    Status status = Status::Lost;
    unsigned int milliseconds = 0;
    QString address;
};

// Sends one echo to the host and waits for the answer.
using EchoProbe = std::function<EchoReply(const QString& host)>;

// `count` echoes, one after the other, pausing `interval` ms after each; each waits up to a second.
// An unresolvable host counts as lost. Blocks the calling thread for the whole run.
PingInfo ping(const QString& host, int count, unsigned int interval);
// The same summary over echoes sent by `probe`.
PingInfo ping(const QString& host, int count, unsigned int interval, const EchoProbe& probe);

} // namespace hostos::network
