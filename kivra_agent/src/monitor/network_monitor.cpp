/*
 * Polls the network on an interval and reports its state through a replaceable Network interface,
 * whose host version forwards to hostos and the notify service. Each pass classifies the
 * connection, publishes the latency on every pass while connected, and reports other states only
 * when they change. run() loops until stop() sets the shared flag.
 */
#include "monitor/network_monitor.h"

#include <hostos/network.h>
#include <storeops/service_utility/notify.h>

#include <QThread>

namespace kivra_agent {
namespace {

using toolbox::utility_enum::NetErrType;

// Each resolved address gets one ping, waiting at most one second.
constexpr int kPingTimeoutMs = 1000;
constexpr int kPingCount = 1;

class HostNetwork : public NetworkMonitor::Network
{
public:
    bool hasConnectInternet() override { return hostos::network::hasConnectInternet(); }
    bool tryAccessNetwork() override { return hostos::network::tryAccessNetwork(); }
    std::vector<std::string> resolve(
        const std::string& host, const std::vector<std::string>& dnsServers) override
    {
        return hostos::network::checkDNS(host, dnsServers);
    }
    int pingTime(const std::string& address, int timeoutMs, int count) override
    {
        return hostos::network::getPingTime(address, timeoutMs, count);
    }
    void notify(NetErrType state, int latencyMs) override
    {
        storeops::utility::notifyAppNetworkStatus(state, latencyMs);
    }
};

} // namespace

NetworkMonitor::NetworkMonitor()
    : NetworkMonitor(hostNetwork(), Settings())
{
}

// Tests can pass their own Network and Settings here; the default constructor uses the host
// network.
NetworkMonitor::NetworkMonitor(std::shared_ptr<Network> network, Settings settings)
    : network_(std::move(network))
    , settings_(std::move(settings))
{
}

NetworkMonitor::~NetworkMonitor() = default;

std::shared_ptr<NetworkMonitor::Network> NetworkMonitor::hostNetwork()
{
    return std::make_shared<HostNetwork>();
}

void NetworkMonitor::run()
{
    if (!QThread::currentThread())
        return;
    while (!stopFlag_.isSet()) {
        // The first check comes one full interval after start. A false result from sleepFor ends
        // the loop without a further check.
        if (!stopFlag_.sleepFor(settings_.intervalMs))
            break;
        checkOnce();
    }
}

void NetworkMonitor::stop()
{
    stopFlag_.set();
}

void NetworkMonitor::checkOnce()
{
    NetErrType status = NetErrType::Connected;
    // The internet connection is checked before network access, so NoConnection wins when both
    // fail.
    if (!network_->hasConnectInternet())
        status = NetErrType::NoConnection;
    else if (!network_->tryAccessNetwork())
        status = NetErrType::LocalNetworkFailure;

    if (status == NetErrType::Connected) {
        // The latency drives the main programs' indicator: published on every pass.
        network_->notify(status, probeNetworkLatency(settings_.probeHost, settings_.dnsServers, *network_));
    } else if (status != lastStatus_) {
        network_->notify(status, -1);
    }
    // Updated on every pass, so a failure right after Connected always counts as a change.
    lastStatus_ = status;
}

int probeNetworkLatency(const std::string& host, const std::vector<std::string>& dnsServers)
{
    HostNetwork network;
    return probeNetworkLatency(host, dnsServers, network);
}

int probeNetworkLatency(
    const std::string& host, const std::vector<std::string>& dnsServers, NetworkMonitor::Network& network)
{
    // Keeps the fastest successful ping, where -1 from pingTime means failure. Times 40, -1 and 25
    // give 25; no addresses, or all failures, give -1.
    int best = -1;
    for (const std::string& address : network.resolve(host, dnsServers)) {
        const int time = network.pingTime(address, kPingTimeoutMs, kPingCount);
        if (time != -1 && (best == -1 || time < best))
            best = time;
    }
    return best;
}

} // namespace kivra_agent
