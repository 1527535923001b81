#pragma once

#include "service_utility/proxy_prober_if.h"

#include <toolbox/utility_structs/proxy_server_info.h>

#include <QList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace storeops {

class ProbeBudget;

// Picks the best of the configured proxy servers once and remembers the choice. Two or more
// candidates are measured on a worker thread of the selector, so that a caller (the agent's request
// thread) waits only a bounded time: an answer still pending then is false, and a later call takes
// the choice once the measurement has made it. Any thread may call bestProxy.
class ProxySelector
{
public:
    using ProxyServerInfo = toolbox::utility_structs::ProxyServerInfo;
    using CandidateSource = std::function<QList<ProxyServerInfo>()>;

    struct Limits
    {
        // How long bestProxy waits for a running measurement: well under the clients' call time-out.
        std::chrono::milliseconds answerWait { 5000 };
        // The whole measurement of every candidate; candidates not reached count as unanswered.
        std::chrono::milliseconds measurement { 150000 };
        int echoes = 20;
        unsigned int intervalMs = 3000;
    };

    ProxySelector(CandidateSource candidates, std::unique_ptr<ProxyProberIF> prober, Limits limits);
    // Ends a running measurement early and waits for its thread.
    ~ProxySelector();
    ProxySelector(const ProxySelector&) = delete;
    ProxySelector& operator=(const ProxySelector&) = delete;

    // True with the outputs set when a proxy is chosen; false with the outputs untouched when none is
    // configured or the measurement has not finished within the answer wait.
    bool bestProxy(QString& address, int& port, QString& host);

private:
    void startMeasurement(const QList<ProxyServerInfo>& candidates);
    void measure(QList<ProxyServerInfo> candidates);

    const CandidateSource candidates_;
    const std::unique_ptr<ProxyProberIF> prober_;
    const Limits limits_;

    std::mutex mutex_; // guards everything below
    std::condition_variable measured_;
    std::optional<ProxyServerInfo> chosen_;
    bool measuring_ = false;
    std::unique_ptr<ProbeBudget> budget_;
    std::thread worker_;
};

} // namespace storeops
