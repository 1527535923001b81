/*
 * Tests ProxySelector with FakeProber in place of real probing, so each host's measurement is
 * fixed and probes can be held until released. Selection builds a selector over a candidate list
 * and keeps a raw pointer to the prober, whose ownership passes to the selector. The tests cover
 * an empty list and a single candidate, both of which skip probing. They also cover how the ratio
 * of lost to sent echoes ranks two candidates and whether the first choice is kept. Further tests
 * check the answer given while a measurement is still running, the refusal of host names starting
 * with a dash, and the selector's destruction mid-measurement. ProbeBudget's stop and expiry are
 * checked at the end.
 */
#include "service_utility/probe_budget.h"
#include "service_utility/proxy_selector.h"

#include <gtest/gtest.h>

#include <QMap>

#include <atomic>
#include <condition_variable>
#include <mutex>

using hostos::network::PingInfo;
using storeops::ProbeBudget;
using storeops::ProxySelector;
using toolbox::utility_structs::ProxyServerInfo;

namespace {

// Fields other than sent, lost, and averageTime keep their defaults.
PingInfo measured(int sent, int lost, unsigned int averageTime)
{
    PingInfo info;
    info.sent = sent;
    info.lost = lost;
    info.averageTime = averageTime;
    return info;
}

// Answers each host with a fixed measurement; can hold every probe until it is released.
class FakeProber : public storeops::ProxyProberIF
{
public:
    explicit FakeProber(QMap<QString, PingInfo> answers, bool held = false)
        : answers_(std::move(answers))
        , held_(held)
    {
    }

    // The call is counted and its arguments recorded before waiting, so probes() already includes
    // held calls. A host with no canned answer gets PingInfo(host).
    PingInfo probe(const QString& host, int count, unsigned int intervalMs, ProbeBudget&) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++probes_;
        lastCount_ = count;
        lastInterval_ = intervalMs;
        // The wait releases the mutex while blocked, which lets release() and probes() take it.
        released_.wait(lock, [this] { return !held_; });
        return answers_.value(host, PingInfo(host));
    }

    // The flag is set under the lock and waiters are notified after it is dropped. Each waiter
    // rechecks held_ before returning.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }

    int probes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return probes_;
    }

    // Read without the lock, so the result is only meaningful once probing has finished.
    int lastCount() const { return lastCount_; }
    unsigned int lastInterval() const { return lastInterval_; }

private:
    QMap<QString, PingInfo> answers_;
    // mutable so that the const probes() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_;
    int probes_ = 0;
    int lastCount_ = 0;
    unsigned int lastInterval_ = 0;
};

ProxyServerInfo proxy(const QString& host, const QString& ip, int port)
{
    ProxyServerInfo info;
    info.host = host;
    info.ip = ip;
    info.port = port;
    return info;
}

// The order matters because ties go to the first listed proxy, a.proxy.
const QList<ProxyServerInfo> kTwoProxies { proxy("a.proxy", "10.0.0.1", 8001),
    proxy("b.proxy", "10.0.0.2", 8002) };

// A selector over the given candidates whose prober the test keeps a handle on.
struct Selection
{
    // The source lambda captures this, so a Selection must stay where it was built. The prober
    // pointer stays valid only while selector owns the fake.
    Selection(QList<ProxyServerInfo> candidates, QMap<QString, PingInfo> answers, bool held = false,
        std::chrono::milliseconds answerWait = std::chrono::milliseconds(60000))
    {
        auto fake = std::make_unique<FakeProber>(std::move(answers), held);
        prober = fake.get();
        ProxySelector::Limits limits;
        limits.answerWait = answerWait;
        selector = std::make_unique<ProxySelector>(
            [this, candidates] {
                ++sourceReads;
                return candidates;
            },
            std::move(fake), limits);
    }

    QString chosenHost()
    {
        QString address;
        int port = 0;
        QString host;
        // A false result from bestProxy becomes an empty host.
        return selector->bestProxy(address, port, host) ? host : QString();
    }

    // Counts how often the selector reads the candidate list.
    std::atomic<int> sourceReads { 0 };
    FakeProber* prober = nullptr;
    // Declared last, so it is destroyed first, while sourceReads, which its source lambda touches,
    // still exists.
    std::unique_ptr<ProxySelector> selector;
};

} // namespace

TEST(ProxySelection, NoProxyConfiguredGivesFalseAndLeavesTheOutputs)
{
    // With no candidates, all three outputs keep their values and nothing is probed.
    Selection selection({}, {});
    QString address = "unchanged";
    int port = 7;
    QString host = "unchanged";
    EXPECT_FALSE(selection.selector->bestProxy(address, port, host));
    EXPECT_EQ(address, "unchanged");
    EXPECT_EQ(port, 7);
    EXPECT_EQ(host, "unchanged");
    EXPECT_EQ(selection.prober->probes(), 0);
}

TEST(ProxySelection, OneProxyIsChosenWithoutProbing)
{
    Selection selection({ proxy("only.proxy", "10.0.0.9", 3128) }, {});
    QString address;
    int port = 0;
    QString host;
    ASSERT_TRUE(selection.selector->bestProxy(address, port, host));
    EXPECT_EQ(address, "10.0.0.9");
    EXPECT_EQ(port, 3128);
    EXPECT_EQ(host, "only.proxy");
    EXPECT_EQ(selection.prober->probes(), 0);
}

TEST(ProxySelection, MeasurementsDecideTheChoice)
{
    struct Case
    {
        const char* name;
        PingInfo first;
        PingInfo second;
        const char* winner;
    };
    // A ratio of lost to sent below 0.2 is good, one from 0.2 up to below 0.6 is fair, and
    // anything from 0.6 up is poor. In "0.6 is poor", a is 12/20 = 0.6, which is poor, while b is
    // 50/100 = 0.5, which is fair, so b wins despite 50 losses. In "fair", b's 6/20 beats a's
    // 10/20.
    const Case cases[] = {
        // Both good: the faster wins, whatever its loss.
        { "good: faster wins", measured(20, 2, 30), measured(20, 1, 80), "a.proxy" },
        { "good: faster second wins", measured(20, 2, 90), measured(20, 1, 40), "b.proxy" },
        // Both fair: fewer lost wins.
        { "fair: fewer lost wins", measured(20, 10, 10), measured(20, 6, 500), "b.proxy" },
        { "equal losses: first listed", measured(20, 6, 500), measured(20, 6, 10), "a.proxy" },
        { "equal times: first listed", measured(20, 0, 50), measured(20, 0, 50), "a.proxy" },
        // 4 of 20 is exactly 0.2: fair, so a good one beats it even when slower.
        { "0.2 is fair", measured(20, 4, 10), measured(20, 3, 900), "b.proxy" },
        // 12 of 20 is exactly 0.6: poor, so a fair one beats it even with more losses counted.
        { "0.6 is poor", measured(20, 12, 10), measured(100, 50, 900), "b.proxy" },
        { "all poor: fewest lost", measured(20, 20, 0), measured(20, 15, 0), "b.proxy" },
        { "nothing answers: first", PingInfo(), PingInfo(), "a.proxy" },
    };
    // Each case gets a fresh selector, and every case probes both hosts with 20 echoes at an
    // interval of 3000.
    for (const Case& c : cases) {
        Selection selection(kTwoProxies, { { "a.proxy", c.first }, { "b.proxy", c.second } });
        EXPECT_EQ(selection.chosenHost(), QString(c.winner)) << c.name;
        EXPECT_EQ(selection.prober->probes(), 2) << c.name;
        EXPECT_EQ(selection.prober->lastCount(), 20) << c.name;
        EXPECT_EQ(selection.prober->lastInterval(), 3000u) << c.name;
    }
}

TEST(ProxySelection, TheFirstChoiceIsKept)
{
    // b.proxy wins on time. The second call reuses that choice without reading the source or
    // probing again.
    Selection selection(
        kTwoProxies, { { "a.proxy", measured(20, 0, 90) }, { "b.proxy", measured(20, 0, 10) } });
    EXPECT_EQ(selection.chosenHost(), "b.proxy");
    EXPECT_EQ(selection.chosenHost(), "b.proxy");
    EXPECT_EQ(selection.prober->probes(), 2);
    EXPECT_EQ(selection.sourceReads, 1);
}

TEST(ProxySelection, ARequestDuringTheMeasurementIsAnsweredWithinItsWait)
{
    // The prober is held and the wait is 50 ms. b.proxy has no answer, so it gets a default
    // PingInfo, and a.proxy, with no losses, should win.
    Selection selection(
        kTwoProxies, { { "a.proxy", measured(20, 0, 10) } }, true, std::chrono::milliseconds(50));
    // While the measurement is held, each request returns empty once its wait expires.
    EXPECT_TRUE(selection.chosenHost().isEmpty());
    EXPECT_TRUE(selection.chosenHost().isEmpty());
    selection.prober->release();
    // Once the measurement is done its choice is handed out; it was measured only once.
    QString host;
    // Polls until the released measurement finishes. Only two probes in total show the polling did
    // not start new measurements.
    while (host.isEmpty())
        host = selection.chosenHost();
    EXPECT_EQ(host, "a.proxy");
    EXPECT_EQ(selection.prober->probes(), 2);
}

TEST(ProxySelection, HostNamesStartingWithADashAreRefused)
{
    // A candidate whose host starts with a dash is dropped, which leaves nothing to choose.
    Selection alone({ proxy("-oProxyCommand=x", "10.0.0.1", 1) }, {});
    EXPECT_TRUE(alone.chosenHost().isEmpty());

    Selection mixed({ proxy("-x", "10.0.0.1", 1), proxy("good.proxy", "10.0.0.2", 2) }, {});
    // Once "-x" is dropped, only one candidate remains, so it is chosen without probing.
    EXPECT_EQ(mixed.chosenHost(), "good.proxy");
    EXPECT_EQ(mixed.prober->probes(), 0);
}

TEST(ProxySelection, DestroyingTheSelectorEndsARunningMeasurement)
{
    auto selection = std::make_unique<Selection>(
        kTwoProxies, QMap<QString, PingInfo>(), true, std::chrono::milliseconds(0));
    // The zero wait returns at once while the probe is still held. After release, destroying the
    // selector has to end its measurement for the test to finish.
    EXPECT_TRUE(selection->chosenHost().isEmpty());
    selection->prober->release();
    selection.reset();
}

TEST(ProbeBudget, StopEndsAPause)
{
    ProbeBudget budget(std::chrono::hours(1));
    EXPECT_FALSE(budget.exhausted());
    // After stop, even an hour-long pause returns false at once, and the budget reports exhausted.
    budget.stop();
    EXPECT_FALSE(budget.pause(std::chrono::hours(1)));
    EXPECT_TRUE(budget.exhausted());
}

TEST(ProbeBudget, ASpentBudgetEndsThePause)
{
    // A zero budget is exhausted from the start, so pause returns false straight away.
    ProbeBudget budget(std::chrono::milliseconds(0));
    EXPECT_TRUE(budget.exhausted());
    EXPECT_FALSE(budget.pause(std::chrono::hours(1)));
}
