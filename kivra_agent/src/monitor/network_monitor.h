#pragma once

#include "work_thread/work_thread_if.h"

#include <toolbox/utility_structs/utility_enum.h>

#include <memory>
#include <string>
#include <vector>

namespace kivra_agent {

// The worker that tells the main programs ("networkHasChanged") whether the computer is online: every
// interval, first sleeping, it checks for an internet connection and for working local TCP. While both
// hold it publishes (2, round trip to the probe host in ms, or -1) on every pass; a state without a
// connection (1) or with local TCP failing (3) only when it changes.
//
// Threads: run() on its pool thread; stop() from any thread.
class NetworkMonitor : public WorkThreadIF
{
public:
    // The checks and the notice; called on the monitor's thread only (and by probeNetworkLatency).
    class Network
    {
    public:
        virtual ~Network() = default;
        virtual bool hasConnectInternet() = 0;
        virtual bool tryAccessNetwork() = 0;
        // The host's IPv4 addresses, asked of the DNS servers (the system's when empty).
        virtual std::vector<std::string> resolve(
            const std::string& host, const std::vector<std::string>& dnsServers)
            = 0;
        // The round trip in ms, -1 without an answer.
        virtual int pingTime(const std::string& address, int timeoutMs, int count) = 0;
        virtual void notify(toolbox::utility_enum::NetErrType state, int latencyMs) = 0;
    };

    // A well-known public web host, reached from the merchants' networks.
    static constexpr char kProbeHost[] = "www.baidu.com";
    static constexpr int kIntervalMs = 5000;

    struct Settings
    {
        int intervalMs = kIntervalMs;
        std::string probeHost = kProbeHost;
        std::vector<std::string> dnsServers; // empty: the system's
    };

    // hostos' checks and the bus, with the default settings.
    NetworkMonitor();
    NetworkMonitor(std::shared_ptr<Network> network, Settings settings);
    ~NetworkMonitor() override;

    void run() override;
    void stop() override;

    // One check and its notice, if any.
    void checkOnce();

    // hostos' checks and storeops' notice.
    static std::shared_ptr<Network> hostNetwork();

private:
    std::shared_ptr<Network> network_;
    Settings settings_;
    // -1 at first, so that the first state counts as a change; only in memory.
    int lastStatus_ = -1;
    StopFlag stopFlag_;
};

// The shortest round trip in ms to any address of the host (one echo each, 1000 ms), -1 when the host
// does not resolve or no address answered. A loopback answer of 0 ms counts.
int probeNetworkLatency(const std::string& host, const std::vector<std::string>& dnsServers);
int probeNetworkLatency(
    const std::string& host, const std::vector<std::string>& dnsServers, NetworkMonitor::Network& network);

} // namespace kivra_agent
