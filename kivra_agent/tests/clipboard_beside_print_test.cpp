#include "support/bus_call.h"
#include "support/operation_call.h"
#include "support/operations_fixture.h"
#include "support/wait_without_events.h"

#include "ipc_thread/ipc_thread.h"
#include "main_thread_msg_processing_center.h"
#include "work_thread/work_thread_manager.h"

#include <hostos/sys/desktop.h>
#include <postway/postway.h>
#include <toolbox/config.h>
#include <toolbox/utility_structs/utility_enum.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <future>
#include <optional>
#include <string>

using namespace agent_test;

namespace {

const QString kRestaurant = QStringLiteral(R"({"name": "青禾小馆"})");
const QString kOrder = QStringLiteral(R"({"id": "12345", "general": {"localOrderType": "dine", "daySn": 7,
    "createdTime": 1700000000, "payment": "online"}, "table": {"number": "A1"},
    "detail": {"groups": [{"name": "g", "type": "normal", "items": [{"name": "面", "price": 12, "quantity": 1}]}],
    "accounting": {"receipt": 12}}})");

// The agent's IPC thread on a bus of its own, serving the operations of a profile with one stored printer;
// the receipts are recorded, not printed. This (the GUI) thread runs no events unless a test says so.
class ClipboardBesidePrint : public OperationsTest
{
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        // Made here, as the agent makes it at start-up, so that it belongs to the GUI thread.
        kivra_agent::MainThreadMsgProcessingCenter::get();
        // The IPC thread runs the broker itself, on the port table's ports.
        bus.reset();
        toolbox::Config* ports = toolbox::Config::get();
        ports->setServerRecvPort(freeLoopbackPort());
        ports->setServerSendPort(freeLoopbackPort());
        ports->setClientRecvPort(freeLoopbackPort());
        ports->setClientSendPort(freeLoopbackPort());
        PostwayNameSpace::Postway::Init(&context);
        profile = addProfile(QStringLiteral("shop"));
        ASSERT_GT(profile, 0);
        storePrinters(1);
        ASSERT_TRUE(
            manager.registerThread(QSharedPointer<kivra_agent::WorkThreadIF>(new kivra_agent::IPCThread())));
        manager.start();
    }
    void TearDown() override
    {
        manager.stop();
        EXPECT_TRUE(manager.waitForDone(testsupport::kHangBoundMs));
        PostwayNameSpace::Postway::Init(nullptr);
        OperationsTest::TearDown();
    }

    std::optional<std::string> callOverBus(const QString& method, const QJsonArray& parameters = {})
    {
        return callAgent(
            toolbox::Config::get()->clientSendPort(), requestText(method, parameters).toStdString());
    }

    zmq::context_t context { 1, 1023 };
    kivra_agent::WorkThreadManager manager;
    int profile = -1;
};

// A clipboard read waits for the busy GUI thread: a print sent meanwhile is answered and queued without
// waiting behind it, and the read still gets its one answer, the text once the GUI thread comes to it, none
// when the GUI thread stays busy past the read's bound.
TEST_F(ClipboardBesidePrint, APrintIsAnsweredWhileTheClipboardReadWaitsForTheGuiThread)
{
    struct Case
    {
        const char* name;
        bool guiThreadComes;
        QJsonArray clipboardResults;
    };
    const Case cases[] = {
        { "the GUI thread comes to the read after the print", true, { "kept" } },
        { "the GUI thread stays busy past the read's bound", false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostos::sys::setClipboardData(QStringLiteral("kept"));
        LogCapture log;
        std::future<std::optional<std::string>> read = std::async(
            std::launch::async, [this] { return callOverBus(QStringLiteral("getClipboardData")); });
        ASSERT_TRUE(
            waitWithoutEvents([&log] { return log.all().contains(QStringLiteral("getClipboardData")); }));

        const int queuedBefore = queuedReceipts().size();
        const std::optional<std::string> printed = callOverBus(QStringLiteral("printOrder"),
            { "js-7", kRestaurant, kOrder, toolbox::utility_enum::OrderType::DineOrder, profile });
        ASSERT_TRUE(printed.has_value());
        EXPECT_EQ(results(jsonObject(*printed)), (QJsonArray { true }));
        EXPECT_EQ(queuedReceipts().size(), queuedBefore + 1);

        const auto answered
            = [&read] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        if (c.guiThreadComes)
            ASSERT_TRUE(processEventsUntil(answered));
        else
            ASSERT_TRUE(waitWithoutEvents(answered));
        const std::optional<std::string> text = read.get();
        ASSERT_TRUE(text.has_value());
        const QJsonObject reply = jsonObject(*text);
        EXPECT_EQ(reply.value("id").toString(), kRequestId);
        EXPECT_EQ(results(reply), c.clipboardResults) << QJsonDocument(reply).toJson().toStdString();
        // Runs or drops what the read left queued on this thread before the next case.
        QCoreApplication::processEvents();
    }
}

} // namespace
