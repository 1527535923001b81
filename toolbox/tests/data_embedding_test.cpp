/*
 * Tests the data embedding reporter against a collecting server in this process. Refused posts are
 * retried with growing pauses and keep their order, and each post carries one event and the
 * computer block. A stop followed by listen reports again, and concurrent stop and listen end the
 * old worker. The manager is one shared instance, so each test sets its address and stops it at
 * the end.
 */
#include "loopback_http_server.h"

#include "toolbox/data_embedding/data_embedding_manager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

using namespace toolbox::data_embedding;

namespace {

using Clock = std::chrono::steady_clock;

// An event with only eid, act and ace set; its other fields keep their defaults.
DataEmbeddingEvent event(const QString& eid)
{
    DataEmbeddingEvent e;
    e.eid = eid;
    e.act = QStringLiteral("click");
    e.ace = QStringLiteral("print");
    return e;
}

// A collecting server that refuses the first `refusals` posts, then accepts; it notes when each
// post arrived so that a test can wait for a number of them.
class CollectingServer
{
public:
    explicit CollectingServer(int refusals)
        : refusalsLeft(refusals)
    {
        // Each post is timed and waiters are woken under the lock. While refusals remain, the post
        // is answered with 503; otherwise the default response goes back.
        server.setHandler("/collect", [this](const LoopbackHttpServer::Request&) {
            std::lock_guard<std::mutex> lock(mutex);
            arrivals.push_back(Clock::now());
            arrived.notify_all();
            LoopbackHttpServer::Response response;
            if (refusalsLeft > 0) {
                --refusalsLeft;
                response.status = 503;
            }
            return response;
        });
    }

    QString address() const { return server.url(QStringLiteral("/collect")); }

    // The posts' bodies, once `count` have arrived (the server is in this process, so they do).
    std::vector<QJsonObject> waitForPosts(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A bound only so that a broken reporter fails instead of hanging the suite.
        arrived.wait_for(lock, std::chrono::seconds(120), [&] { return arrivals.size() >= count; });
        lock.unlock();
        std::vector<QJsonObject> bodies;
        // The bodies come from every request the server recorded, so more than count may be
        // returned if posts keep arriving.
        for (const auto& request : server.requests())
            bodies.push_back(QJsonDocument::fromJson(request.body).object());
        return bodies;
    }

    std::vector<Clock::time_point> arrivalTimes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return arrivals;
    }

    LoopbackHttpServer server;

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Clock::time_point> arrivals;
    int refusalsLeft;
};

// The first event's eid, or empty text when the body lacks it.
QString eidOf(const QJsonObject& body)
{
    return body.value(QStringLiteral("events"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("eid"))
        .toString();
}

TEST(DataEmbedding, RefusedPostsAreRetriedWithGrowingPausesThenAllFollowInOrder)
{
    CollectingServer collector(2);
    auto* manager = DataEmbeddingManager::getDataEmbeddingManager();
    manager->setServerAddress(collector.address());
    manager->setUserAgent(QStringLiteral("KivraTest/1.0"));
    for (const char* eid : { "first", "second", "third" }) {
        const DataEmbeddingEvent e = event(QString::fromLatin1(eid));
        manager->addEvent(&e);
    }
    // A null event is ignored, and the second listen must not start a second worker; either one
    // would add posts beyond the five expected.
    manager->addEvent(nullptr);
    manager->listen();
    manager->listen();

    // Two refused posts of first, plus one accepted post for each of the three events, make five.
    const auto bodies = collector.waitForPosts(5);
    manager->stop();
    ASSERT_EQ(bodies.size(), 5u);
    const QStringList order { eidOf(bodies[0]), eidOf(bodies[1]), eidOf(bodies[2]), eidOf(bodies[3]),
        eidOf(bodies[4]) };
    EXPECT_EQ(order,
        (QStringList { QStringLiteral("first"), QStringLiteral("first"), QStringLiteral("first"),
            QStringLiteral("second"), QStringLiteral("third") }));
    const auto times = collector.arrivalTimes();
    // The pause doubles: at least one second before the first retry and two before the second.
    EXPECT_GE(times[1] - times[0], std::chrono::seconds(1));
    EXPECT_GE(times[2] - times[1], std::chrono::seconds(2));
    EXPECT_EQ(collector.server.requests().front().headers.value("user-agent"), "KivraTest/1.0");
}

TEST(DataEmbedding, BodyCarriesOneEventAndTheComputerBlock)
{
    CollectingServer collector(0);
    auto* manager = DataEmbeddingManager::getDataEmbeddingManager();
    manager->setServerAddress(collector.address());
    manager->listen();

    const DataEmbeddingEvent empty;
    manager->addEvent(&empty);
    collector.waitForPosts(1);
    PCInfo info;
    info.osv = QStringLiteral("Debian 12");
    info.appv = QStringLiteral("1.0.0");
    // A null info pointer afterwards leaves the block already set in place, as the second body
    // shows.
    manager->setPcInfoNode(&info);
    manager->setPcInfoNode(nullptr);
    const DataEmbeddingEvent clicked = event(QStringLiteral("e1"));
    manager->addEvent(&clicked);
    const auto bodies = collector.waitForPosts(2);
    manager->stop();
    ASSERT_EQ(bodies.size(), 2u);

    const QJsonObject first = bodies[0];
    // Before any info is set, the pc block is an empty object.
    EXPECT_EQ(first.value(QStringLiteral("pc")).toObject(), QJsonObject());
    const QJsonObject emptyEvent = first.value(QStringLiteral("events")).toArray().at(0).toObject();
    // An empty event still writes all ten keys, each with an empty string.
    EXPECT_EQ(emptyEvent.keys(),
        (QStringList { "ace", "acs", "act", "edi", "eid", "evt", "ex1", "ex2", "ex3", "ex4" }));
    for (const QString& key : emptyEvent.keys())
        EXPECT_EQ(emptyEvent.value(key), QJsonValue(QString())) << key.toStdString();

    const QJsonObject second = bodies[1];
    EXPECT_EQ(second.value(QStringLiteral("events")).toArray().size(), 1);
    const QJsonObject sent = second.value(QStringLiteral("events")).toArray().at(0).toObject();
    EXPECT_EQ(sent.value(QStringLiteral("act")).toString(), QStringLiteral("click"));
    EXPECT_EQ(sent.value(QStringLiteral("ace")).toString(), QStringLiteral("print"));
    const QJsonObject pc = second.value(QStringLiteral("pc")).toObject();
    EXPECT_EQ(pc.value(QStringLiteral("osv")).toString(), QStringLiteral("Debian 12"));
    EXPECT_EQ(pc.value(QStringLiteral("appv")).toString(), QStringLiteral("1.0.0"));
    // The block writes six keys, though only two were set here.
    EXPECT_EQ(pc.keys(), (QStringList { "appv", "cu", "osv", "pu", "sn", "sv" }));
    const QByteArray raw = collector.server.requests().back().body;
    EXPECT_LT(raw.indexOf("\"events\""), raw.indexOf("\"pc\"")) << "indented document, keys ascending";
}

TEST(DataEmbedding, ListenAfterStopReportsAgain)
{
    CollectingServer collector(0);
    auto* manager = DataEmbeddingManager::getDataEmbeddingManager();
    // An opening stop ends any worker an earlier test left running on the shared manager.
    manager->stop();
    manager->setServerAddress(collector.address());
    manager->listen();
    manager->stop();
    const DataEmbeddingEvent queuedWhileStopped = event(QStringLiteral("later"));
    // The event is queued while the manager is stopped and must be posted once listen runs again.
    manager->addEvent(&queuedWhileStopped);
    manager->listen();
    const auto bodies = collector.waitForPosts(1);
    manager->stop();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(eidOf(bodies.front()), QStringLiteral("later"));
}

// stop and listen called from two threads at once: the listen must not revive the worker that the stop
// is ending, or stop waits for it for ever while two workers post the same events. The bound only
// tells a hang from a slow machine; a stop that works returns at once.
TEST(DataEmbeddingDeathTest, StopAndListenFromTwoThreadsEndTheOldWorker)
{
    // The threadsafe style runs the death test in a freshly started process, so the threads inside
    // start clean.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto* manager = DataEmbeddingManager::getDataEmbeddingManager();
            for (int round = 0; round < 200; ++round) {
                manager->listen();
                std::thread stopper([manager] { manager->stop(); });
                manager->listen();
                // The join runs in a helper so the wait can be bounded. A stopper still blocked
                // after thirty seconds counts as a hang and is reported by exit code 1.
                auto stopped = std::async(std::launch::async, [&stopper] { stopper.join(); });
                if (stopped.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
                    std::_Exit(1);
                // Ends the worker the second listen may have left before the next round starts.
                manager->stop();
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
