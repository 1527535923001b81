#include "work_thread/work_thread_manager.h"

#include <testsupport/hang_bound.h>

#include <QDeadlineTimer>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace kivra_agent;

namespace {

// Generous bound for what normally takes milliseconds; reaching it fails the test.
constexpr int kPatienceMs = testsupport::kHangBoundMs;

// Counts the workers inside run() and lets each wait until a given number is in there at once.
class Gate
{
public:
    void enter()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++inside_;
        changed_.notify_all();
    }
    bool waitForInside(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(
            lock, std::chrono::milliseconds(kPatienceMs), [&] { return inside_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int inside_ = 0;
};

// Sleeps in the workers' slices until stopped, after everyone has come in.
class SleepingWorker : public WorkThreadIF
{
public:
    SleepingWorker(Gate& gate, int expected)
        : gate_(gate)
        , expected_(expected)
    {
    }
    void run() override
    {
        gate_.enter();
        allInside = gate_.waitForInside(expected_);
        while (!stopFlag_.isSet())
            stopFlag_.sleepFor(60000);
        returned = true;
    }
    void stop() override { stopFlag_.set(); }

    std::atomic<bool> allInside { false };
    std::atomic<bool> returned { false };

private:
    Gate& gate_;
    int expected_;
    StopFlag stopFlag_;
};

TEST(WorkThreadManagerTest, RefusesNullAndTheSameWorkerTwice)
{
    WorkThreadManager manager;
    Gate gate;
    QSharedPointer<WorkThreadIF> worker(new SleepingWorker(gate, 1));
    EXPECT_FALSE(manager.registerThread(QSharedPointer<WorkThreadIF>()));
    EXPECT_TRUE(manager.registerThread(worker));
    EXPECT_FALSE(manager.registerThread(worker));
    EXPECT_TRUE(manager.registerThread(QSharedPointer<WorkThreadIF>(new SleepingWorker(gate, 1))));
}

// Four workers that never return on their own all run at once, on the manager's own pool: the global pool
// still runs what is queued there meanwhile. stop() returns while they sleep; they end within a slice.
TEST(WorkThreadManagerTest, FourWorkersRunAtOnceAndStopMidSleep)
{
    WorkThreadManager manager;
    Gate gate;
    QList<QSharedPointer<SleepingWorker>> workers;
    for (int i = 0; i < 4; ++i) {
        workers << QSharedPointer<SleepingWorker>::create(gate, 4);
        ASSERT_TRUE(manager.registerThread(workers.last()));
    }
    manager.start();
    EXPECT_EQ(manager.maxThreadCount(), 4);
    ASSERT_TRUE(gate.waitForInside(4));

    std::atomic<bool> globalTaskRan { false };
    QThreadPool::globalInstance()->start([&] { globalTaskRan = true; });
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(kPatienceMs));
    EXPECT_TRUE(globalTaskRan);

    manager.stop();
    EXPECT_TRUE(manager.waitForDone(kPatienceMs));
    for (const auto& worker : workers) {
        EXPECT_TRUE(worker->allInside);
        EXPECT_TRUE(worker->returned);
    }
    manager.stop(); // a second stop, as when the last client's "appExiting" came first
}

TEST(WorkThreadManagerTest, StopFlagCutsASleepAtTheNextSlice)
{
    StopFlag flag;
    EXPECT_TRUE(flag.sleepFor(1));
    std::thread stopper([&] {
        QThread::msleep(50);
        flag.set();
    });
    QDeadlineTimer bound(kPatienceMs);
    EXPECT_FALSE(flag.sleepFor(2 * kPatienceMs));
    EXPECT_FALSE(bound.hasExpired());
    stopper.join();
}

} // namespace
