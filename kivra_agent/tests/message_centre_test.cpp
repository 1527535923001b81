#include "support/agent_test_support.h"
#include "support/operation_call.h"

#include "main_thread_msg_processing_center.h"

#include <hostos/sys/desktop.h>

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using agent_test::processEventsUntil;
using kivra_agent::MainThreadMsgProcessingCenter;

namespace {

class MessageCentreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(agent_test::guiApplication(), nullptr); }
    MainThreadMsgProcessingCenter* centre = MainThreadMsgProcessingCenter::get();
};

TEST_F(MessageCentreTest, QuickClipboardWritesLeaveTheLastText)
{
    hostos::sys::setClipboardData(QStringLiteral("before"));
    std::thread ipc([this] {
        emit centre->setClipboardDataSignal(QStringLiteral("first"));
        emit centre->setClipboardDataSignal(QStringLiteral("second"));
    });
    ipc.join();
    // Nothing changes before the GUI thread's event loop runs the slots.
    EXPECT_EQ(hostos::sys::clipboardData(), QStringLiteral("before"));
    EXPECT_TRUE(processEventsUntil([] { return hostos::sys::clipboardData() == QStringLiteral("second"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(hostos::sys::clipboardData(), QStringLiteral("second"));
}

TEST_F(MessageCentreTest, CallOnGuiThreadRunsThereAndReturnsItsResult)
{
    QThread* guiThread = QThread::currentThread();
    auto answer = std::async(std::launch::async,
        [&] { return centre->callOnGuiThread<bool>([&] { return QThread::currentThread() == guiThread; }); });
    EXPECT_TRUE(processEventsUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const std::optional<bool> onGui = answer.get();
    ASSERT_TRUE(onGui.has_value());
    EXPECT_TRUE(*onGui);
    // On the GUI thread itself it runs at once.
    EXPECT_EQ(centre->callOnGuiThread<int>([] { return 5; }), std::optional<int>(5));
}

// A GUI thread that does not get to the call within the bound: the caller gets nothing back, and the task,
// not begun by then, never runs later.
TEST_F(MessageCentreTest, BusyGuiThreadGivesNothingWithinTheBoundAndSkipsTheTaskLater)
{
    std::atomic<bool> ran { false };
    QDeadlineTimer bound(testsupport::kHangBoundMs);
    std::optional<int> result;
    std::thread ipc([&] {
        result = centre->callOnGuiThread<int>(
            [&] {
                ran = true;
                return 1;
            },
            100);
    });
    ipc.join(); // this (GUI) thread is held meanwhile
    EXPECT_FALSE(bound.hasExpired());
    EXPECT_FALSE(result.has_value());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

} // namespace
