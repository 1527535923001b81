/*
 * Tests the notifications sent over the message bus, which BusListener reads as two-frame
 * messages: a target and a JSON payload. received takes the next message and parses it.
 * nothingBeforeMarker publishes a marker and checks that it is the only thing that arrives, which
 * proves nothing else was queued ahead of it. The tests add profiles through ProfileManager and
 * then check each message's target, topic, and parameters. Several tests cover closeApp and
 * closeClients, which wait on a profile's in-use state or on a supplied check, so some of them run
 * a thread that plays the main program.
 */
#include "service_utility/client_closing.h"
#include "support/agent_fixture.h"
#include "support/bus_listener.h"

#include <storeops/profile/profile_manager.h>
#include <storeops/sender.h>
#include <storeops/service_utility/notify.h>

#include <toolbox/ipc_define/publish_msg.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using storeops::ProfileManager;
using toolbox::ipc_define::PublishMsg;

namespace {

class Notify : public AgentFixture
{
protected:
    // The message received next: its target and its payload as JSON.
    std::pair<std::string, QJsonObject> received()
    {
        // Any count of frames other than two fails the test and yields an empty target and
        // payload.
        const auto frames = bus.next();
        EXPECT_EQ(frames.size(), 2u);
        if (frames.size() != 2)
            return {};
        return { frames[0], QJsonDocument::fromJson(QByteArray::fromStdString(frames[1])).object() };
    }

    // True when nothing but the marker sent now arrives: whatever the code under test sent went first.
    bool nothingBeforeMarker()
    {
        // The marker is published under the target "marker".
        storeops::Sender::publishData(QStringLiteral("marker"), PublishMsg(QStringLiteral("marker")));
        const auto frames = bus.next();
        // Succeeds only if the marker is the first thing read and nothing else arrives within the
        // 300 passed to bus.next.
        return !frames.empty() && frames.front() == "marker" && bus.next(300).empty();
    }

    BusListener bus;
};

} // namespace

TEST_F(Notify, PrintCompletionGoesToTheProfileThatPrinted)
{
    // The profile id 7 becomes the target, and the order id and the success flag become the two
    // parameters.
    storeops::utility::printOrderCallBack(7, QStringLiteral("r1"), true);
    const auto [target, payload] = received();
    EXPECT_EQ(target, "7");
    EXPECT_EQ(payload.value("topic").toString(), "systemPrintCompleted");
    EXPECT_EQ(payload.value("type").toString(), "notification");
    EXPECT_EQ(payload.value("parameters").toArray(), (QJsonArray { "r1", true }));
}

// With two profiles, one change produces three messages: one to the launcher and one to each
// profile id, all with the same payload.
TEST_F(Notify, PageMessagesGoToTheLauncherThenToEveryProfileWithOnePayload)
{
    const auto first = ProfileManager::addProfile(merchant("shop1"));
    const auto second = ProfileManager::addProfile(merchant("shop2"));
    ASSERT_TRUE(first && second);
    storeops::utility::pushProfilesHasChangedMsg();

    std::vector<std::string> targets;
    std::vector<QJsonObject> payloads;
    for (int i = 0; i < 3; ++i) {
        const auto [target, payload] = received();
        targets.push_back(target);
        payloads.push_back(payload);
    }
    // Each message has a socket of its own, so they may overtake one another on the way.
    std::sort(targets.begin(), targets.end());
    std::vector<std::string> expected { "KV_LAUNCHER_NAME", std::to_string(first->id()),
        std::to_string(second->id()) };
    // Both lists are sorted, so the comparison ignores arrival order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(targets, expected);
    EXPECT_EQ(payloads[0], payloads[1]);
    EXPECT_EQ(payloads[0], payloads[2]);
    EXPECT_EQ(payloads[0].value("topic").toString(), "pushMsgToBrowser");
    // parameters[0] is a string that itself holds JSON, so it is parsed a second time to read the
    // page message's name and type.
    const auto page
        = QJsonDocument::fromJson(payloads[0].value("parameters").toArray().at(0).toString().toUtf8());
    EXPECT_EQ(page.object().value("name").toString(), "pc.profile.profilesHasChanged");
    EXPECT_EQ(page.object().value("type").toString(), "message");
}

TEST_F(Notify, ParametersOfTheOtherTopics)
{
    const auto profile = ProfileManager::addProfile(merchant("shop1"));
    ASSERT_TRUE(profile);
    const std::string id = std::to_string(profile->id());

    storeops::utility::notifyAppPrinterModification(toolbox::utility_enum::PrinterConnected);
    // std::tie is used below because structured bindings cannot be reassigned.
    auto [target, payload] = received();
    EXPECT_EQ(target, id);
    EXPECT_EQ(payload.value("topic").toString(), "printerHasChanged");
    // The single profile is the target, and the enum arrives as the number 2.
    EXPECT_EQ(payload.value("parameters").toArray(), QJsonArray { 2 });

    storeops::utility::notifyAppNetworkStatus(toolbox::utility_enum::Connected, 35);
    std::tie(target, payload) = received();
    EXPECT_EQ(target, id);
    EXPECT_EQ(payload.value("topic").toString(), "networkHasChanged");
    EXPECT_EQ(payload.value("parameters").toArray(), (QJsonArray { 2, 35 }));

    // The argument 3 becomes the target even though no profile with that id was added.
    storeops::utility::notifyAppPrinterEnabledStateChanged(3);
    std::tie(target, payload) = received();
    EXPECT_EQ(target, "3");
    EXPECT_EQ(payload.value("parameters").toArray(), QJsonArray { 4 });
}

// With no profiles there is no one to notify, so nothing is published.
TEST_F(Notify, WithoutProfilesPrinterChangesGoNowhere)
{
    storeops::utility::notifyAppPrinterModification(toolbox::utility_enum::PrinterDisconnected);
    EXPECT_TRUE(nothingBeforeMarker());
}

TEST_F(Notify, CloseAppOfAnUnknownOrIdleProfileSendsNothing)
{
    // An unknown id and a profile that is not in use both return true at once without publishing.
    EXPECT_TRUE(storeops::utility::closeApp(42));
    const auto idle = ProfileManager::addProfile(merchant("shop1"));
    ASSERT_TRUE(idle);
    EXPECT_TRUE(storeops::utility::closeApp(idle->id()));
    EXPECT_TRUE(nothingBeforeMarker());
}

TEST_F(Notify, CloseAppRepeatsUntilTheProfileLeaves)
{
    const auto profile = ProfileManager::addProfile(merchant("shop1"));
    ASSERT_TRUE(profile);
    profile->setIsUsing(true);
    // The thread stands in for the main program. closeApp must keep asking until the profile stops
    // being in use, and only then return.
    std::thread mainProgram([this, profile] {
        // The main program exits on the second request.
        received();
        received();
        profile->setIsUsing(false);
    });
    EXPECT_TRUE(storeops::utility::closeApp(profile->id()));
    mainProgram.join();
}

TEST_F(Notify, ClosingTheClientsGivesUpOnAMainProgramThatNeverExits)
{
    const auto profile = ProfileManager::addProfile(merchant("shop1"));
    ASSERT_TRUE(profile);
    // The check always reports that the main program is still running. closeClients must still
    // return within the 500 ms limit, and it calls the check at least once.
    std::atomic<int> checks { 0 };
    storeops::utility::closeClients(
        [&checks] {
            ++checks;
            return true;
        },
        std::chrono::milliseconds(500));
    EXPECT_GE(checks, 1);
    std::set<std::pair<std::string, QString>> messages;
    // Reading stops once both distinct messages are seen or a message arrives without two frames.
    // The set collapses any repeated closeApp messages.
    for (auto frames = bus.next(); frames.size() == 2 && messages.size() < 2; frames = bus.next()) {
        const auto payload = QJsonDocument::fromJson(QByteArray::fromStdString(frames[1])).object();
        messages.insert({ frames[0], payload.value("topic").toString() });
    }
    EXPECT_TRUE(messages.count({ "KV_LAUNCHER_NAME", "closeLauncher" }));
    EXPECT_TRUE(messages.count({ std::to_string(profile->id()), "closeApp" }));
}

TEST_F(Notify, ClosingTheClientsWithNoMainProgramOnlyClosesTheLauncher)
{
    ASSERT_TRUE(ProfileManager::addProfile(merchant("shop1")));
    // With a check that returns false, only closeLauncher is sent, and no closeApp follows it.
    storeops::utility::closeClients([] { return false; }, storeops::utility::kCloseClientsLimit);
    const auto [target, payload] = received();
    EXPECT_EQ(target, "KV_LAUNCHER_NAME");
    EXPECT_EQ(payload.value("topic").toString(), "closeLauncher");
    EXPECT_TRUE(nothingBeforeMarker());
}
