/*
 * Chooses one proxy from the configured list and caches it. bestProxy filters the list and takes a
 * lone candidate at once. With more candidates it starts measure on a worker thread, which probes
 * each candidate under one shared ProbeBudget, ranks the results and publishes the choice under
 * the mutex. Callers wait on the condition variable up to the answer wait. The destructor stops
 * the budget and joins the worker.
 */
#include "service_utility/proxy_selector.h"

#include "service_utility/probe_budget.h"
#include "service_utility/proxy_ranking.h"

#include <vector>

namespace storeops {

namespace {

// Host names come from the server's settings; one that starts with '-' is no host name at all.
QList<ProxySelector::ProxyServerInfo> acceptableCandidates(const QList<ProxySelector::ProxyServerInfo>& all)
{
    QList<ProxySelector::ProxyServerInfo> accepted;
    for (const auto& candidate : all) {
        if (!candidate.host.startsWith(QLatin1Char('-')))
            accepted.append(candidate);
    }
    return accepted;
}

} // namespace

ProxySelector::ProxySelector(CandidateSource candidates, std::unique_ptr<ProxyProberIF> prober, Limits limits)
    : candidates_(std::move(candidates))
    , prober_(std::move(prober))
    , limits_(limits)
{
}

ProxySelector::~ProxySelector()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stopping the budget makes the worker's pauses return at once, so the join below does not
        // wait out the rest of the measurement.
        if (budget_)
            budget_->stop();
    }
    if (worker_.joinable())
        worker_.join();
}

bool ProxySelector::bestProxy(QString& address, int& port, QString& host)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Candidates are read only when nothing is chosen and nothing runs, so an empty list is read
    // again on the next call; while a measurement runs, later callers just wait for it.
    if (!chosen_ && !measuring_) {
        const QList<ProxyServerInfo> candidates
            = acceptableCandidates(candidates_ ? candidates_() : QList<ProxyServerInfo>());
        if (candidates.size() == 1)
            chosen_ = candidates.front();
        else if (candidates.size() > 1)
            startMeasurement(candidates);
    }
    if (measuring_)
        measured_.wait_for(lock, limits_.answerWait, [this] { return !measuring_; });
    if (!chosen_)
        return false;
    address = chosen_->ip;
    port = chosen_->port;
    host = chosen_->host;
    return true;
}

void ProxySelector::startMeasurement(const QList<ProxyServerInfo>& candidates)
{
    // A finished worker has nothing left to do but return.
    if (worker_.joinable())
        worker_.join();
    measuring_ = true;
    budget_ = std::make_unique<ProbeBudget>(limits_.measurement);
    worker_ = std::thread(&ProxySelector::measure, this, candidates);
}

void ProxySelector::measure(QList<ProxyServerInfo> candidates)
{
    std::vector<hostos::network::PingInfo> measurements;
    for (const auto& candidate : candidates) {
        // Once the budget is spent, each remaining candidate gets a measurement built from its
        // host alone instead of a probe.
        if (budget_->exhausted())
            measurements.emplace_back(candidate.host);
        else
            measurements.push_back(
                prober_->probe(candidate.host, limits_.echoes, limits_.intervalMs, *budget_));
    }
    const int best = proxy_ranking::pickProxy(measurements);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // best is a valid index, because candidates holds at least two entries here.
        chosen_ = candidates.at(best);
        measuring_ = false;
    }
    measured_.notify_all();
}

} // namespace storeops
