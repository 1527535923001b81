#pragma once

#include "agent_test_support.h"

#include "thrift_handler/thrift_handler.h"

#include <storeops/monotonic_clock_if.h>
#include <testsupport/hang_bound.h>
#include <toolbox/ipc_define/publish_msg.h>
#include <toolbox/utility_structs/printer_info.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>

#include <zmq.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace PostwayNameSpace {
class ServerToClients;
class Subscriber;
} // namespace PostwayNameSpace

namespace agent_test {

// Generous bound for what normally takes milliseconds; reaching it fails the test.
constexpr std::chrono::milliseconds kPatience = testsupport::kHangBound;

// A clock the test moves by hand.
class FakeClock : public storeops::MonotonicClockIF
{
public:
    std::int64_t nowMs() const override { return now_; }
    void advance(std::int64_t ms) { now_ += ms; }

private:
    std::atomic<std::int64_t> now_ { 1000000 };
};

// The bus as the agent runs it, for one test: a context handed to the bus, the broker on free loopback ports
// written into the port table, and one subscriber per target that the test listens to, as the client
// programs subscribe. Everything is stopped and the context destroyed at the end.
class BusTopics
{
public:
    BusTopics();
    ~BusTopics();
    BusTopics(const BusTopics&) = delete;
    BusTopics& operator=(const BusTopics&) = delete;

    // Subscribes to the target and waits until a probe published to it arrives: what is published before a
    // subscription reached the broker is lost.
    ::testing::AssertionResult listen(const QString& target);
    // The notifications received for the target so far, probes left out.
    QList<toolbox::ipc_define::PublishMsg> received(const QString& target) const;
    QStringList topics(const QString& target) const;
    // False when fewer arrived within the time.
    bool waitForCount(const QString& target, int count, std::chrono::milliseconds timeout = kPatience) const;
    // Publishes a probe to the target and waits for it: what was published earlier has had its chance to
    // arrive (each message travels on a socket of its own, so a short grace follows).
    void settle(const QString& target);

private:
    struct Inbox;
    std::unique_ptr<zmq::context_t> context_;
    std::unique_ptr<PostwayNameSpace::ServerToClients> broker_;
    std::map<QString, std::shared_ptr<Inbox>> inboxes_;
    std::vector<std::unique_ptr<PostwayNameSpace::Subscriber>> subscribers_;
};

// One receipt handed to the queue seam.
struct QueuedReceipt
{
    toolbox::utility_structs::PrinterInfo printer;
    QByteArray bytes;
    std::function<void(bool)> completion;
};

// A child process holding a profile's lock, as a main program does, until it is killed.
class ProfileHolder
{
public:
    explicit ProfileHolder(int profileId);
    ~ProfileHolder();
    bool isHolding() const { return holding_; }
    void kill();

private:
    QProcess process_;
    bool holding_ = false;
};

// The operations of profiles, printers and printing, called as the IPC thread calls them. The agent's own
// settings store (in the test process's private folders) and a fake clock; the main-program start and the
// receipt queue are recorded, the bus is real.
class OperationsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The reply to one request, parsed.
    QJsonObject call(const QString& method, const QJsonArray& parameters = {});
    static QString requestText(const QString& method, const QJsonArray& parameters);
    static QJsonArray results(const QJsonObject& reply) { return reply.value("results").toArray(); }
    static bool isEmptyReply(const QJsonObject& reply);
    // One row of a table of calls: the method with its parameters gets an empty reply when `empty`, else a
    // reply to this request with these results.
    struct CallCase
    {
        const char* method;
        QJsonArray parameters;
        bool empty;
        QJsonArray results;
    };
    void expectReply(const CallCase& c);

    // A profile with a user name and login key, stored through the registry; its id.
    static int addProfile(const QString& name);
    // Stored printers 0 .. count-1, named "printer <id>", network printers on 127.0.0.1.
    static void storePrinters(int count);

    QList<int> startedProfiles() const;
    QList<QueuedReceipt> queuedReceipts() const;

    static const QString kRequestId;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<ThriftHandler::ServiceHandler> handler;
    std::unique_ptr<BusTopics> bus;
    // What startKivra answers.
    std::atomic<bool> startSucceeds { true };

private:
    mutable std::mutex recordsMutex_; // guards started_ and queued_
    QList<int> started_;
    QList<QueuedReceipt> queued_;
};

} // namespace agent_test
