/*
 * Checks, against the CUPS server that CupsTest provides, that PrinterMonitor's registry loop
 * drops a deleted queue from the stored printer list and announces the change on the bus. The test
 * adds a profile, creates a raw queue aimed at a loopback printer and runs the monitor on a worker
 * thread. It waits for the queue to be stored, drains whatever that arrival sent, deletes the
 * queue, then waits for it to leave the store and for two messages addressed to the profile. Past
 * the thread's start only EXPECT checks are used, because stop and join must run on every path,
 * and a std::thread destroyed unjoined ends the process.
 */
#include "support/agent_store.h"
#include "support/bus_listener.h"
#include "support/wait_without_events.h"

#include "monitor/printer_monitor.h"

#include <storeops/printer/printer_manager.h>
#include <storeops/profile.h>
#include <storeops/profile/profile_manager.h>
#include <testsupport/cups_test.h>
#include <testsupport/hang_bound.h>
#include <testsupport/loopback_printer.h>
#include <testsupport/raw_print_queue.h>

#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using kivra_agent::PrinterMonitor;

namespace {

using agent_test::waitWithoutEvents;
using testsupport::kHangBoundMs;

// The monitor's poll interval; the drain below also treats a bus quiet for twice this, 600 ms, as
// the end of the arrival messages.
constexpr int kIntervalMs = 300;

// Scans the stored printer list by queue name and returns true on the first match.
bool registryHas(const QString& name)
{
    for (const auto& printer : storeops::PrinterManager::printerInfoList()) {
        if (printer.name() == name)
            return true;
    }
    return false;
}

// Adds nothing to CupsTest; it only gives TEST_F a fixture name that carries CupsTest's setup.
class PrinterMonitorCups : public testsupport::CupsTest
{
};

// The real registry over the private CUPS server: a queue that goes away leaves the store, and the main
// program and its pages hear of it.
TEST_F(PrinterMonitorCups, ADeletedQueueLeavesTheStoreAndIsAnnounced)
{
    agent_test::AgentStore store;
    agent_test::BusListener bus;
    const auto profile = storeops::ProfileManager::addProfile(agent_test::AgentStore::merchant("shop"));
    ASSERT_TRUE(profile);
    // Bus messages are addressed by the profile id as text, so id 1 gives "1"; messages to any
    // other target are skipped below.
    const std::string target = std::to_string(profile->id());

    testsupport::LoopbackPrinter printer;
    auto queue = std::make_unique<testsupport::RawPrintQueue>(QString::fromLatin1(printer.deviceUri()));
    ASSERT_TRUE(queue->isReady()) << queue->error().toStdString();
    const QString name = queue->name();

    PrinterMonitor monitor(PrinterMonitor::registryPrinters(), kIntervalMs);
    std::thread worker([&] { monitor.run(); });
    const bool stored = waitWithoutEvents([&] { return registryHas(name); }, kHangBoundMs);
    EXPECT_TRUE(stored);
    if (stored) {
        // What the arrival announced is not this test's concern.
        while (!bus.next(kIntervalMs * 2).first.empty()) { }

        // Destroying the queue object is what makes the queue disappear for the monitor's next
        // poll.
        queue.reset();
        EXPECT_TRUE(waitWithoutEvents([&] { return !registryHas(name); }, kHangBoundMs));

        bool appHeard = false;
        bool pagesHeard = false;
        // Ends when both messages are heard, or when bus.next comes back with an empty target
        // after kHangBoundMs; in that case the EXPECTs below report whichever message never came.
        while (!(appHeard && pagesHeard)) {
            const auto [to, payload] = bus.next(kHangBoundMs);
            if (to.empty())
                break;
            if (to != target)
                continue;
            const QString topic = payload.value("topic").toString();
            // The main program's message must carry exactly the array [1]; any other parameters do
            // not count.
            if (topic == QStringLiteral("printerHasChanged")
                && payload.value("parameters").toArray() == QJsonArray { 1 })
                appHeard = true;
            // The pages' message rides in the main program's "pushMsgToBrowser".
            if (topic == QStringLiteral("pushMsgToBrowser")
                && payload.value("parameters")
                       .toArray()
                       .at(0)
                       .toString()
                       .contains(QStringLiteral("pc.print.printersHasChanged")))
                pagesHeard = true;
        }
        EXPECT_TRUE(appHeard);
        EXPECT_TRUE(pagesHeard);
    }
    // Stop comes before join, because join waits for run() to return on the worker.
    monitor.stop();
    worker.join();
}

} // namespace
