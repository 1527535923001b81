/*
 * Tests PrinterMonitor and NetworkMonitor through fakes of their outside world: FakePrinters
 * stands for the attached and stored printers and records what the monitor tells, while
 * ScriptedNetwork plays one network state per pass and records notices. Pass logic is checked by
 * calling checkOnce directly. The run tests start the monitor's run on a std::thread, wait with
 * waitWithoutEvents until the fake shows progress, then time stop and join against the hang bound.
 * Both fakes lock a mutex because the worker thread and the test thread use them at once. The last
 * test probes latency for real against loopback DNS servers.
 */
#include "support/wait_without_events.h"

#include "monitor/network_monitor.h"
#include "monitor/printer_monitor.h"

#include <testsupport/hang_bound.h>
#include <testsupport/loopback_dns_server.h>

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <mutex>
#include <thread>
#include <utility>

using kivra_agent::NetworkMonitor;
using kivra_agent::PrinterMonitor;
using toolbox::utility_enum::NetErrType;
using toolbox::utility_enum::PrinterModification;
using toolbox::utility_enum::PrinterType;
using toolbox::utility_structs::PrinterInfo;

namespace {

using agent_test::waitWithoutEvents;
using testsupport::kHangBoundMs;

// Short enough that many passes fit well within the hang bound.
constexpr int kIntervalMs = 50;
// Workers sleep in slices of at most 200 ms. A stop or a first pass that waited out this interval would
// exceed the tests' hang bound, however busy the machine is.
constexpr int kBeyondTheHangBoundMs = 2 * kHangBoundMs;

// A local, connected printer known only by its name.
PrinterInfo queue(const QString& name)
{
    PrinterInfo printer;
    printer.setName(name);
    printer.setType(PrinterType::Local);
    printer.setConnected(true);
    return printer;
}

QList<PrinterInfo> queues(const QStringList& names)
{
    QList<PrinterInfo> printers;
    for (int i = 0; i < names.size(); ++i) {
        printers << queue(names.at(i));
        // IDs are the positions in the list, starting at 0.
        printers.back().setID(i);
    }
    return printers;
}

QStringList namesOf(const QList<PrinterInfo>& printers)
{
    QStringList names;
    for (const PrinterInfo& printer : printers)
        names << printer.name();
    return names;
}

// Attached and stored printers the test sets; the store takes what the monitor stores, and every call
// that tells someone is written down.
class FakePrinters : public PrinterMonitor::Printers
{
public:
    // Each call counts as one pass of the monitor; the run tests count passes this way.
    QList<PrinterInfo> detected() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++passes;
        return attached;
    }
    QList<PrinterInfo> stored() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return storedPrinters;
    }
    void store(const QList<PrinterInfo>& detected) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        storedPrinters = detected;
        // Names are joined by commas; an empty list records "store " with a trailing space, as the
        // last-one-gone case expects.
        events << QStringLiteral("store ") + namesOf(detected).join(QLatin1Char(','));
    }
    void pushPrintersHasChanged() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events << QStringLiteral("pages");
    }
    void notifyModification(PrinterModification modification) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The modification is written as its number: the cases expect 1 when a printer is gone and
        // 2 when a new one appears.
        events << QStringLiteral("apps %1").arg(modification);
    }

    QStringList takeEvents()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Empties the record, so each check sees only what happened since the last one.
        return std::exchange(events, QStringList());
    }
    void attach(const QStringList& names)
    {
        std::lock_guard<std::mutex> lock(mutex);
        attached = queues(names);
    }
    int passCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return passes;
    }

    // Guards every field below, since the monitor's worker and the test thread both reach them.
    std::mutex mutex;
    QList<PrinterInfo> attached;
    QList<PrinterInfo> storedPrinters;
    QStringList events;
    int passes = 0;
};

TEST(PrinterMonitorPass, ChangesUpdateTheStoreThenTellPagesAndMainPrograms)
{
    struct Case
    {
        const char* name;
        QStringList stored;
        QStringList attached;
        QStringList events;
    };
    // Each changed case expects the store first, then one pages notice, then one apps notice per
    // kind of change, with removal before addition, as "both in one pass" shows.
    const Case cases[] = {
        { "unchanged", { "A", "B" }, { "A", "B" }, {} },
        { "a stored printer is gone", { "A", "B" }, { "A" }, { "store A", "pages", "apps 1" } },
        { "a new printer", { "A" }, { "A", "C" }, { "store A,C", "pages", "apps 2" } },
        { "both in one pass", { "A", "B" }, { "A", "C" }, { "store A,C", "pages", "apps 1", "apps 2" } },
        { "the last one gone", { "A" }, {}, { "store ", "pages", "apps 1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto printers = std::make_shared<FakePrinters>();
        // Set directly, before any monitor exists, so no lock is needed and no event is recorded.
        printers->storedPrinters = queues(c.stored);
        printers->attach(c.attached);
        PrinterMonitor monitor(printers, kIntervalMs);
        monitor.checkOnce();
        EXPECT_EQ(printers->takeEvents(), c.events);
        EXPECT_EQ(namesOf(printers->stored()), c.attached);
        // Once stored, the next pass finds nothing to tell.
        monitor.checkOnce();
        EXPECT_EQ(printers->takeEvents(), QStringList());
    }
}

TEST(PrinterMonitorRun, ComparesAtOnceThenEveryIntervalAndStopsWithinASlice)
{
    auto printers = std::make_shared<FakePrinters>();
    printers->storedPrinters = queues({ "A" });
    printers->attach({ "A", "B" });
    PrinterMonitor monitor(printers, kIntervalMs);
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&] { monitor.run(); });
    // The first wait shows a pass ran, the second that the new printer B was stored.
    ASSERT_TRUE(waitWithoutEvents([&] { return printers->passCount() >= 1; }));
    ASSERT_TRUE(waitWithoutEvents([&] { return namesOf(printers->stored()) == QStringList { "A", "B" }; }));

    printers->attach({ "B" });
    ASSERT_TRUE(waitWithoutEvents([&] { return namesOf(printers->stored()) == QStringList { "B" }; }));
    EXPECT_EQ(printers->takeEvents(),
        (QStringList { "store A,B", "pages", "apps 2", "store B", "pages", "apps 1" }));
    // Passes are bounded by elapsed time over the interval plus two of slack; for example 400 ms
    // allows at most 10, so a monitor looping without its sleep fails here.
    EXPECT_LE(printers->passCount(), clock.elapsed() / kIntervalMs + 2);

    clock.restart();
    monitor.stop();
    worker.join();
    // Stop must end run within a sleep slice, well under the hang bound.
    EXPECT_LT(clock.elapsed(), kHangBoundMs);
}

// One network state per pass, in order, the last repeated; the notices are written down with their pass.
class ScriptedNetwork : public NetworkMonitor::Network
{
public:
    struct State
    {
        // Whether the internet counts as reachable.
        bool internet;
        // The answer tryAccessNetwork gives.
        bool localTcp;
        int pingMs; // of every address; -1: lost
    };

    explicit ScriptedNetwork(std::vector<State> script)
        : script_(std::move(script))
    {
    }

    bool hasConnectInternet() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The index is clamped so passes past the script repeat its last state; only
        // hasConnectInternet advances the script, so each call to it starts a pass.
        current_ = script_.at(std::min(passes_, script_.size() - 1));
        ++passes_;
        return current_.internet;
    }
    // Answers from the state chosen by this pass's hasConnectInternet.
    bool tryAccessNetwork() override { return current_.localTcp; }
    std::vector<std::string> resolve(
        const std::string& host, const std::vector<std::string>& dnsServers) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        askedHost_ = host;
        askedServers_ = dnsServers;
        return { "192.0.2.1", "192.0.2.2" };
    }
    // The second address answers faster.
    int pingTime(const std::string& address, int timeoutMs, int count) override
    {
        EXPECT_EQ(timeoutMs, 1000);
        EXPECT_EQ(count, 1);
        if (current_.pingMs < 0)
            return -1;
        // The first address is 10 ms slower, so a reported latency equal to pingMs shows the
        // monitor kept the faster address.
        return address == "192.0.2.1" ? current_.pingMs + 10 : current_.pingMs;
    }
    void notify(NetErrType state, int latencyMs) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // passes_ has already been advanced, so passes_ - 1 names the pass in progress.
        notices_ << QStringLiteral("pass %1: [%2, %3]").arg(passes_ - 1).arg(state).arg(latencyMs);
    }

    size_t passes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return passes_;
    }
    QStringList notices()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return notices_;
    }
    std::string askedHost()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return askedHost_;
    }
    std::vector<std::string> askedServers()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return askedServers_;
    }

private:
    std::mutex mutex_;
    std::vector<State> script_;
    State current_ {};
    size_t passes_ = 0;
    QStringList notices_;
    std::string askedHost_;
    std::vector<std::string> askedServers_;
};

// The printer pass runs as soon as the worker starts, not after its first interval.
TEST(PrinterMonitorRun, TheFirstComparisonDoesNotWaitForTheInterval)
{
    auto printers = std::make_shared<FakePrinters>();
    // With an interval beyond the hang bound, only a pass made at once can reach one within the
    // wait, and a count still of one after join shows no second pass ran.
    PrinterMonitor monitor(printers, kBeyondTheHangBoundMs);
    std::thread worker([&] { monitor.run(); });
    EXPECT_TRUE(waitWithoutEvents([&] { return printers->passCount() == 1; }));
    monitor.stop();
    worker.join();
    EXPECT_EQ(printers->passCount(), 1);
}

TEST(NetworkMonitorRun, PublishesChangesOfDownStatesOnceAndTheLatencyOnEveryPass)
{
    // The fields are internet, local TCP and ping time; -1 means every ping is lost.
    const ScriptedNetwork::State down { false, true, 5 }, up { true, true, 5 },
        selfTestFails { true, false, 5 }, pingsLost { true, true, -1 };
    auto network = std::make_shared<ScriptedNetwork>(std::vector<ScriptedNetwork::State> {
        down, down, down, up, up, up, down, down, selfTestFails, selfTestFails, pingsLost, down });
    NetworkMonitor::Settings settings;
    settings.intervalMs = kIntervalMs;
    settings.probeHost = "probe.test";
    settings.dnsServers = { "127.0.0.1:5353" };
    NetworkMonitor monitor(network, settings);

    QElapsedTimer clock;
    clock.start();
    std::thread worker([&] { monitor.run(); });
    // The first pass comes after one interval.
    ASSERT_TRUE(waitWithoutEvents([&] { return network->passes() >= 1; }));
    // A few milliseconds under the interval allow for timer rounding.
    EXPECT_GE(clock.elapsed(), kIntervalMs - 5);
    ASSERT_TRUE(waitWithoutEvents([&] { return network->passes() >= 12; }));
    clock.restart();
    monitor.stop();
    worker.join();
    EXPECT_LT(clock.elapsed(), kHangBoundMs);

    // Down is told once when it starts, 1 at pass 0 and again at pass 6, repeats staying silent;
    // each up pass reports 2 with the faster 5 ms; the failing self-test gives 3 once at pass 8;
    // lost pings keep 2 with latency -1 at pass 10; down returns as 1 at pass 11.
    EXPECT_EQ(network->notices(),
        (QStringList { "pass 0: [1, -1]", "pass 3: [2, 5]", "pass 4: [2, 5]", "pass 5: [2, 5]",
            "pass 6: [1, -1]", "pass 8: [3, -1]", "pass 10: [2, -1]", "pass 11: [1, -1]" }));
    EXPECT_EQ(network->askedHost(), "probe.test");
    // The monitor passes its settings' host and DNS servers on to resolve unchanged.
    EXPECT_EQ(network->askedServers(), settings.dnsServers);
}

TEST(NetworkMonitorRun, StopEndsALongSleepWithinASlice)
{
    auto network
        = std::make_shared<ScriptedNetwork>(std::vector<ScriptedNetwork::State> { { true, true, 1 } });
    NetworkMonitor::Settings settings;
    settings.intervalMs = kBeyondTheHangBoundMs;
    NetworkMonitor monitor(network, settings);
    std::thread worker([&] { monitor.run(); });
    QThread::msleep(100);
    QElapsedTimer clock;
    clock.start();
    monitor.stop();
    worker.join();
    EXPECT_LT(clock.elapsed(), kHangBoundMs);
    // No pass ran, so the network monitor waits its interval before its first pass, unlike the
    // printer monitor, and stop cut that wait short.
    EXPECT_EQ(network->passes(), 0u);
}

// The real probe: the loopback DNS server stands in for the public resolvers.
TEST(NetworkLatencyProbe, LoopbackAnswerCountsAndSilenceGivesMinusOne)
{
    // Answers every question with one address record.
    testsupport::LoopbackDnsServer answering([](const std::string& query, std::size_t questionEnd) {
        std::string reply = testsupport::LoopbackDnsServer::replyHead(query, questionEnd, 1);
        // A pointer to the question's name, type A, class IN, TTL 60, then 127.0.0.1.
        reply += std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x7f\x00\x00\x01", 16);
        return reply;
    });
    const int latency
        = kivra_agent::probeNetworkLatency(NetworkMonitor::kProbeHost, { answering.server().toStdString() });
    // Any non-negative latency shows the answer was received and timed.
    EXPECT_GE(latency, 0);
    // The probe asked for the configured probe host.
    EXPECT_EQ(answering.lastQuestion(), QString::fromLatin1(NetworkMonitor::kProbeHost));

    // A server that never answers.
    testsupport::LoopbackDnsServer silent;
    EXPECT_EQ(
        kivra_agent::probeNetworkLatency(NetworkMonitor::kProbeHost, { silent.server().toStdString() }), -1);
    // At least one query arrived, so -1 comes from silence rather than from the probe never
    // asking.
    EXPECT_GE(silent.queries(), 1);
}

} // namespace
