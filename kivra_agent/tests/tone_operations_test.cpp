/*
 * Drives the agent's tone operations through a real service handler: listing and choosing tones
 * from the settings store, starting and stopping a repeating tone for a profile, playing a tone
 * once, and pushing a page message over the bus. The agent's tone player singleton stays in place,
 * but its sound functions are swapped for recorders that note the played path and count stops.
 * Each test runs events on this, the GUI, thread until the player has acted, because the handler's
 * answer comes back before playback happens.
 */
#include "support/agent_store.h"
#include "support/agent_test_support.h"
#include "support/bus_listener.h"
#include "support/operation_call.h"

#include "thrift_handler/thrift_handler.h"
#include "tone_play_center.h"

#include <storeops/db/json_db_browser.h>
#include <storeops/profile.h>
#include <storeops/profile/profile_manager.h>
#include <toolbox/utility_structs/tone_info.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

using agent_test::callOperation;
using agent_test::hasId;
using agent_test::processEventsUntil;
using kivra_agent::TonePlayCenter;

namespace {

// One stored tone record: its id, its name, and the file path "tones/<id>.wav".
QJsonObject tone(int id, const QString& name)
{
    return QJsonObject { { "id", id }, { "name", name },
        { "filepath", QStringLiteral("tones/%1.wav").arg(id) } };
}

class ToneOperations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(agent_test::guiApplication(), nullptr);
        // The agent's own player, on this (the GUI) thread, heard through a recording sound function.
        center = TonePlayCenter::get();
        // The first recorder notes each path it is given and reports success; the second counts
        // calls to stop.
        center->setSoundFunctions(
            [this](const QString& path) {
                played << path;
                return true;
            },
            [this] { ++stops; });
    }
    void TearDown() override
    {
        // Stops every profile still playing and waits until the player lists none, so no repeat
        // carries over into the next test.
        for (int profile : center->profiles())
            center->stopPlayTone(profile);
        processEventsUntil([this] { return center->profiles().isEmpty(); });
        // The recorders capture this fixture, and the player outlives it, so they are swapped for
        // do-nothing functions before the fixture is destroyed.
        center->setSoundFunctions([](const QString&) { return true; }, [] {});
    }

    QJsonObject call(const QString& method, const QJsonArray& parameters = {})
    {
        return callOperation(handler, method, parameters);
    }

    // Two tones with ids 0 and 1; the non-ASCII name checks that names survive the round trip
    // through JSON text.
    agent_test::AgentStore store { QJsonObject {
        { "tones", QJsonArray { tone(0, QStringLiteral("叮咚")), tone(1, QStringLiteral("Chime")) } } } };
    ThriftHandler::ServiceHandler handler;
    TonePlayCenter* center = nullptr;
    QStringList played;
    int stops = 0;
};

TEST_F(ToneOperations, TonesAreListedAndOnlyAListedToneIsChosen)
{
    const QJsonArray tones = call(QStringLiteral("getAvailableTones")).value("results").toArray();
    ASSERT_EQ(tones.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // Each listed tone comes back as a JSON text holding its record, not as an object.
        const QJsonObject record = QJsonDocument::fromJson(tones.at(i).toString().toUtf8()).object();
        EXPECT_EQ(record.value("id").toInt(), i);
        EXPECT_TRUE(record.contains("name") && record.contains("filepath"));
    }

    EXPECT_EQ(
        call(QStringLiteral("setCurrentTone"), { 1 }).value("results").toArray(), (QJsonArray { true }));
    EXPECT_EQ(store.store().reader().currentTone().name, QStringLiteral("Chime"));

    // Tone 5 is not listed: the reply is false with an id, and the stored choice stays at tone 1.
    const QJsonObject unlisted = call(QStringLiteral("setCurrentTone"), { 5 });
    EXPECT_TRUE(hasId(unlisted));
    EXPECT_EQ(unlisted.value("results").toArray(), (QJsonArray { false }));
    EXPECT_EQ(store.store().reader().currentTone().id, 1);

    // No argument reads as tone 0.
    EXPECT_EQ(call(QStringLiteral("setCurrentTone")).value("results").toArray(), (QJsonArray { true }));
    EXPECT_EQ(store.store().reader().currentTone().id, 0);
    const QJsonArray current = call(QStringLiteral("getCurrentTone")).value("results").toArray();
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(current.at(0).toString().toUtf8()).object().value("name").toString(),
        QStringLiteral("叮咚"));
}

TEST_F(ToneOperations, StartAndStopAnswerWithoutResultsAndReachThePlayer)
{
    // Choosing tone 1 first shows that playback uses the current tone, not the profile id, since
    // the played path ends in "/1.wav" for profile 3.
    ASSERT_TRUE(call(QStringLiteral("setCurrentTone"), { 1 }).value("results").toArray().at(0).toBool());
    // No argument, a non-numeric argument, or two arguments all give the empty reply for both
    // start and stop.
    for (const QJsonArray& unreadable : { QJsonArray {}, QJsonArray { "three" }, QJsonArray { 3, 4 } }) {
        for (const char* method : { "startPlayTone", "stopPlayTone" }) {
            const QJsonObject reply = call(QString::fromLatin1(method), unreadable);
            EXPECT_EQ(reply.value("id").toString(), QString()) << method;
            EXPECT_EQ(reply.value("results").toArray(), QJsonArray()) << method;
        }
    }

    const QJsonObject started = callOperation(handler, QStringLiteral("startPlayTone"), { 3 });
    EXPECT_TRUE(hasId(started));
    // A started tone answers success with an empty results array; the player then plays it, and
    // profile 3 becomes the one profile it tracks.
    EXPECT_TRUE(started.value("success").toBool());
    EXPECT_EQ(started.value("results").toArray(), QJsonArray());
    ASSERT_TRUE(processEventsUntil([this] { return !played.isEmpty(); }));
    EXPECT_TRUE(played.front().endsWith(QStringLiteral("/1.wav"))) << played.front().toStdString();
    EXPECT_EQ(center->profiles(), (QList<int> { 3 }));

    const QJsonObject stopped = callOperation(handler, QStringLiteral("stopPlayTone"), { 3 });
    EXPECT_TRUE(hasId(stopped));
    EXPECT_EQ(stopped.value("results").toArray(), QJsonArray());
    // Stopping reaches the stop function, clears profile 3 and ends the repeat.
    EXPECT_TRUE(processEventsUntil([this] { return stops > 0; }));
    EXPECT_TRUE(center->profiles().isEmpty());
    EXPECT_FALSE(center->isRepeating());
}

TEST_F(ToneOperations, PlayOnceTakesTheToneIdAndZeroWithout)
{
    struct Case
    {
        QJsonArray parameters;
        const char* resource;
    };
    const Case cases[] = { { { 1 }, ":/tones/tones/1.wav" }, { {}, ":/tones/tones/0.wav" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        played.clear();
        EXPECT_EQ(call(QStringLiteral("playToneOnce"), c.parameters).value("results").toArray(),
            (QJsonArray { true }));
        ASSERT_TRUE(processEventsUntil([this] { return !played.isEmpty(); }));
        QFile copy(played.front());
        QFile resource(QString::fromLatin1(c.resource));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && resource.open(QIODevice::ReadOnly));
        // The played file is a copy whose bytes match the built-in resource
        // ":/tones/tones/<id>.wav"; with no parameter, tone 0 is played.
        EXPECT_EQ(copy.readAll(), resource.readAll());
    }
    // A tone without a resource: still [true], and nothing to play.
    played.clear();
    // Tone 9 has no resource, yet the answer is still true. One round of events gives any queued
    // playback its chance, and nothing is played or tracked.
    EXPECT_EQ(call(QStringLiteral("playToneOnce"), { 9 }).value("results").toArray(), (QJsonArray { true }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(played.isEmpty());
    EXPECT_TRUE(center->profiles().isEmpty());
}

TEST_F(ToneOperations, PageMessageGoesToTheLauncherAndEveryProfile)
{
    agent_test::BusListener bus;
    const auto first = storeops::ProfileManager::addProfile(agent_test::AgentStore::merchant("shop1"));
    const auto second = storeops::ProfileManager::addProfile(agent_test::AgentStore::merchant("shop2"));
    ASSERT_TRUE(first && second);

    // The message goes out with no results in the reply, and three publications follow: one to the
    // launcher and one to each of the two profiles' ids.
    const QJsonObject reply = call(QStringLiteral("pushMsgToAllBrowsers"), { "m" });
    EXPECT_TRUE(hasId(reply));
    EXPECT_EQ(reply.value("results").toArray(), QJsonArray());

    std::vector<std::string> targets;
    for (int i = 0; i < 3; ++i) {
        const auto [target, payload] = bus.next();
        ASSERT_FALSE(target.empty());
        targets.push_back(target);
        EXPECT_EQ(payload.value("topic").toString(), QStringLiteral("pushMsgToBrowser"));
        EXPECT_EQ(payload.value("parameters").toArray(), (QJsonArray { "m" }));
    }
    // Both lists are sorted because publications may arrive in any order; the comparison checks
    // only which targets received the message.
    std::sort(targets.begin(), targets.end());
    std::vector<std::string> expected { "KV_LAUNCHER_NAME", std::to_string(first->id()),
        std::to_string(second->id()) };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(targets, expected);
}

} // namespace
