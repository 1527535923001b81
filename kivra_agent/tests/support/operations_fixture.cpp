/*
 * Supports the operation tests that run the dispatcher in-process. BusTopics starts a private
 * broker, points the port table at its ports and subscribes to targets, collecting each target's
 * published messages in an Inbox. ProfileHolder keeps a profile held by a separate probe process.
 * OperationsTest installs the agent context, the handler and the bus, and replaces the Kivra
 * starter and the receipt queue with recorders. listen must succeed for a target before received,
 * topics, waitForCount or settle see anything for it. The probes those calls publish are filtered
 * out of everything they report.
 */
#include "operations_fixture.h"

#include "thrift_handler/operation_seams.h"

#include <postway/postway.h>
#include <postway/server_to_clients.h>
#include <postway/subscriber.h>
#include <storeops/printer/printer_manager.h>
#include <storeops/profile/agent_context.h>
#include <storeops/profile/profile_manager.h>
#include <storeops/sender.h>
#include <toolbox/config.h>
#include <toolbox/utility_structs/profile_info.h>

#include <QJsonDocument>

#include <thread>

namespace agent_test {

namespace {

// Topic of the probe messages that listen and settle publish to themselves; every reader below
// skips messages with this topic.
const QString kProbeTopic = QStringLiteral("probe");

} // namespace

const QString OperationsTest::kRequestId = QStringLiteral("{req-1}");

// Shared by shared_ptr between a subscriber callback, which fills it, and the readers below, which
// wait on it.
struct BusTopics::Inbox
{
    mutable std::mutex mutex; // guards messages
    std::condition_variable arrived;
    QList<toolbox::ipc_define::PublishMsg> messages;

    void put(const toolbox::ipc_define::PublishMsg& message)
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.append(message);
        // Every put wakes all waiters, so each one rechecks its own predicate.
        arrived.notify_all();
    }
    // Waits until the predicate holds for the messages; false when it did not within the time.
    bool waitUntil(const std::function<bool(const QList<toolbox::ipc_define::PublishMsg>&)>& done,
        std::chrono::milliseconds timeout = kPatience)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked under the lock before the first wait, so messages that arrived
        // before the call already count.
        return arrived.wait_for(lock, timeout, [&] { return done(messages); });
    }
};

BusTopics::BusTopics()
    : context_(std::make_unique<zmq::context_t>(1, 1023))
{
    PostwayNameSpace::Postway::Init(context_.get());
    broker_ = PostwayNameSpace::Postway::StartUpCS(0, 0, 0, 0);
    if (!broker_)
        return;
    // The broker's ports, read back after it starts, go into the port table, so code that looks
    // ports up there reaches this broker.
    toolbox::Config* ports = toolbox::Config::get();
    ports->setServerRecvPort(broker_->serverRecvPort());
    ports->setServerSendPort(broker_->serverSendPort());
    ports->setClientRecvPort(broker_->clientRecvPort());
    ports->setClientSendPort(broker_->clientSendPort());
}

BusTopics::~BusTopics()
{
    // Subscribers stop before the broker goes, and the context is released last, after everything
    // that uses it.
    for (auto& subscriber : subscribers_)
        subscriber->Stop();
    broker_.reset();
    // As the agent ends: completions still to come find no context and send nothing.
    PostwayNameSpace::Postway::Init(nullptr);
    context_.reset();
}

::testing::AssertionResult BusTopics::listen(const QString& target)
{
    if (!broker_)
        return ::testing::AssertionFailure() << "the broker did not start";
    auto inbox = std::make_shared<Inbox>();
    auto subscriber = std::make_unique<PostwayNameSpace::Subscriber>(nullptr);
    const bool started = subscriber->Start(broker_->clientRecvPort(), target.toStdString(),
        [inbox](const char* data, unsigned int size, bool ended, void*&, unsigned int&) {
            toolbox::ipc_define::PublishMsg message;
            // A callback with ended set is skipped, and so is data that does not parse as a
            // PublishMsg.
            if (!ended && message.fromStdString(std::string(data, size)))
                inbox->put(message);
        });
    if (!started)
        return ::testing::AssertionFailure() << "cannot subscribe to " << target.toStdString();
    subscribers_.push_back(std::move(subscriber));
    // Listening again to a target replaces its inbox, so readers then see only what the new
    // subscription collects.
    inboxes_[target] = inbox;

    // A probe is republished every 50 ms until one comes back, so success means messages published
    // to the target from now on reach the inbox; kPatience bounds the tries.
    const auto giveUpAt = std::chrono::steady_clock::now() + kPatience;
    const auto hasProbe
        = [](const QList<toolbox::ipc_define::PublishMsg>& messages) { return !messages.isEmpty(); };
    while (std::chrono::steady_clock::now() < giveUpAt) {
        storeops::Sender::publishData(target, toolbox::ipc_define::PublishMsg(kProbeTopic));
        std::unique_lock<std::mutex> lock(inbox->mutex);
        if (inbox->arrived.wait_for(
                lock, std::chrono::milliseconds(50), [&] { return hasProbe(inbox->messages); }))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
        << "the subscription to " << target.toStdString() << " never arrived";
}

QList<toolbox::ipc_define::PublishMsg> BusTopics::received(const QString& target) const
{
    QList<toolbox::ipc_define::PublishMsg> messages;
    const auto found = inboxes_.find(target);
    // An unknown target gives an empty list, the same as a target that got only probes.
    if (found == inboxes_.end())
        return messages;
    std::lock_guard<std::mutex> lock(found->second->mutex);
    for (const auto& message : found->second->messages) {
        if (message.topic() != kProbeTopic)
            messages.append(message);
    }
    return messages;
}

QStringList BusTopics::topics(const QString& target) const
{
    QStringList names;
    for (const auto& message : received(target))
        names << message.topic();
    return names;
}

// Only non-probe messages count. Example: an inbox with 2 probes and 1 real message meets count 1
// but not count 2.
bool BusTopics::waitForCount(const QString& target, int count, std::chrono::milliseconds timeout) const
{
    const auto found = inboxes_.find(target);
    if (found == inboxes_.end())
        return false;
    return found->second->waitUntil(
        [count](const QList<toolbox::ipc_define::PublishMsg>& messages) {
            int real = 0;
            for (const auto& message : messages)
                real += message.topic() == kProbeTopic ? 0 : 1;
            return real >= count;
        },
        timeout);
}

// Publishes a fresh probe, waits, bounded by kPatience, until the probe count exceeds the count
// from before, then sleeps 300 ms more. The wait's result is not checked.
void BusTopics::settle(const QString& target)
{
    const auto found = inboxes_.find(target);
    if (found == inboxes_.end())
        return;
    const auto probes = [](const QList<toolbox::ipc_define::PublishMsg>& messages) {
        int count = 0;
        for (const auto& message : messages)
            count += message.topic() == kProbeTopic ? 1 : 0;
        return count;
    };
    int before = 0;
    {
        std::lock_guard<std::mutex> lock(found->second->mutex);
        before = probes(found->second->messages);
    }
    storeops::Sender::publishData(target, toolbox::ipc_define::PublishMsg(kProbeTopic));
    found->second->waitUntil(
        [&](const QList<toolbox::ipc_define::PublishMsg>& messages) { return probes(messages) > before; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

ProfileHolder::ProfileHolder(int profileId)
{
    process_.start(QStringLiteral(KIVRA_BIN_DIR "/agent_test_probe"),
        { QStringLiteral("hold-profile"), QString::number(profileId) });
    // holding_ becomes true only when the probe's first line, trimmed, is exactly "held" within
    // kPatience; a probe that writes nothing leaves it false.
    if (process_.waitForReadyRead(static_cast<int>(kPatience.count())))
        holding_ = process_.readLine().trimmed() == "held";
}

ProfileHolder::~ProfileHolder()
{
    kill();
}

void ProfileHolder::kill()
{
    // A holder that already stopped only has holding_ cleared, so the destructor can call kill
    // after a test did.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(static_cast<int>(kPatience.count()));
    }
    holding_ = false;
}

void OperationsTest::SetUp()
{
    // Without a QApplication the ASSERT ends SetUp before the handler and bus are built.
    ASSERT_NE(guiApplication(), nullptr);
    storeops::AgentContext context;
    context.clock = clock;
    storeops::setAgentContext(context);
    handler = std::make_unique<ThriftHandler::ServiceHandler>();
    bus = std::make_unique<BusTopics>();
    // The starter records each profile id and answers with startSucceeds as it is at call time, so
    // a test can change the outcome between calls. The mutex matters because operations may be
    // called from another thread (see callFromIpcThread).
    ThriftHandler::setKivraStarter([this](int profileId) {
        std::lock_guard<std::mutex> lock(recordsMutex_);
        started_.append(profileId);
        return startSucceeds.load();
    });
    // No receipt is printed: the printer, bytes and completion are stored so a test can inspect
    // them and decide when, or whether, to run the completion.
    ThriftHandler::setReceiptQueue([this](const toolbox::utility_structs::PrinterInfo& printer,
                                       const QByteArray& bytes, const std::function<void(bool)>& completion) {
        std::lock_guard<std::mutex> lock(recordsMutex_);
        queued_.append({ printer, bytes, completion });
    });
}

void OperationsTest::TearDown()
{
    // The seams are emptied before the bus goes, and the context is cleared last; handler lives
    // until the fixture object is destroyed.
    ThriftHandler::setKivraStarter({});
    ThriftHandler::setReceiptQueue({});
    bus.reset();
    storeops::setAgentContext(storeops::AgentContext());
}

QString OperationsTest::requestText(const QString& method, const QJsonArray& parameters)
{
    // Example: getPrinterList with [1] gives
    // {"id":"{req-1}","method":"getPrinterList","parameters":[1]}.
    return QString::fromUtf8(QJsonDocument(
        QJsonObject { { "id", kRequestId }, { "method", method }, { "parameters", parameters } })
                                 .toJson(QJsonDocument::Compact));
}

QJsonObject OperationsTest::call(const QString& method, const QJsonArray& parameters)
{
    return jsonObject(requeset(*handler, requestText(method, parameters)));
}

void OperationsTest::expectReply(const CallCase& c)
{
    SCOPED_TRACE(
        QStringLiteral("%1 %2")
            .arg(c.method, QString::fromUtf8(QJsonDocument(c.parameters).toJson(QJsonDocument::Compact)))
            .toStdString());
    const QJsonObject answer = call(QString::fromLatin1(c.method), c.parameters);
    if (c.empty) {
        EXPECT_TRUE(isEmptyReply(answer)) << QJsonDocument(answer).toJson().toStdString();
    } else {
        EXPECT_EQ(answer.value("id").toString(), kRequestId);
        EXPECT_EQ(results(answer), c.results);
    }
}

// An empty reply has no id, success true and no results, so its missing id tells it apart from an
// answer to the request.
bool OperationsTest::isEmptyReply(const QJsonObject& reply)
{
    return reply.value("id").toString().isEmpty() && reply.value("success").toBool()
        && reply.value("results").toArray().isEmpty();
}

int OperationsTest::addProfile(const QString& name)
{
    toolbox::utility_structs::ProfileInfo info;
    info.username = name;
    info.ksid = QStringLiteral("ksid-of-") + name;
    // Same name-derived ksid as AgentStore::merchant; -1 when addProfile returns no profile.
    const auto profile = storeops::ProfileManager::addProfile(info);
    return profile ? profile->id() : -1;
}

void OperationsTest::storePrinters(int count)
{
    QList<toolbox::utility_structs::PrinterInfo> printers;
    // Example: count 3 stores connected network printers with ids 0, 1 and 2 named "printer 0" to
    // "printer 2"; count 0 stores an empty list.
    for (int id = 0; id < count; ++id) {
        toolbox::utility_structs::PrinterInfo printer;
        printer.setID(id);
        printer.setName(QStringLiteral("printer %1").arg(id));
        printer.setType(toolbox::utility_enum::PrinterType::Network);
        printer.setConnected(true);
        printers.append(printer);
    }
    storeops::PrinterManager::updatePrinters(printers);
}

QList<int> OperationsTest::startedProfiles() const
{
    // A copy is taken under the lock, since the starter may append from another thread.
    std::lock_guard<std::mutex> lock(recordsMutex_);
    return started_;
}

QList<QueuedReceipt> OperationsTest::queuedReceipts() const
{
    std::lock_guard<std::mutex> lock(recordsMutex_);
    return queued_;
}

} // namespace agent_test
