// What the log keeps of a call: both texts, as sent and received, except login keys, clipboard texts
// and page resources, which the log must not hold.
#include "agent_client_fixture.h"

#include "ipc_interface/profile_calls.h"
#include "ipc_interface/session_calls.h"
#include "ipc_interface/system_calls.h"

#include <QJsonArray>

using namespace agentclient_test;
using namespace toolbox::utility_structs;

// One call with a scripted one-result reply; the log must show the request text verbatim, an entry
// header with type and time, the position of the calling code, and then the response.
TEST_F(AgentClientTest, LogHoldsRequestAndResponseEntries)
{
    agent_.setReply(QStringLiteral("getEnvVaule"), true, { QStringLiteral("eu-west") });
    // Opened just before the call, so the entries read below belong to this one call.
    LogSection log;
    EXPECT_EQ(ipc_interface::getEnvVaule(QStringLiteral("region")), QStringLiteral("eu-west"));
    const QString entries = log.text();

    const auto requests = agent_.requests();
    // Exactly one request reached the agent, so requests[0] is the text the call sent and the text
    // the log must repeat.
    ASSERT_EQ(requests.size(), 1u);
    // The request entry is the request's text itself.
    EXPECT_TRUE(entries.contains(
        QStringLiteral("\n") + QString::fromStdString(requests[0].text) + QStringLiteral("\n")))
        << entries.toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("type:\tmessage\ntime:\t")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Position:\tsrc/ipc_interface\t")));
    // The reply is logged as a line starting with response, a tab and a JSON object.
    const int response = entries.indexOf(QStringLiteral("\nresponse: \t{"));
    ASSERT_GE(response, 0) << entries.toStdString();
    // The value is searched for only from the response line on, so it must appear in the logged
    // reply; the request carries the key region, not this value.
    EXPECT_GT(entries.indexOf(QStringLiteral("\"eu-west\""), response), response);
}

// Adding, listing, reading and changing a profile: the username shows in the log but the ksid
// never does, while callers and agent still see it.
TEST_F(AgentClientTest, LoginKeysNeverReachTheLog)
{
    ProfileInfo profile;
    profile.username = QStringLiteral("anna");
    profile.ksid = QStringLiteral("k-123");
    // The agent's stored copy differs only by id 3; it is the reply of the three readers and the
    // argument of the change.
    ProfileInfo stored = profile;
    stored.id = 3;
    agent_.setReply(QStringLiteral("addProfile"), true, { 3 });
    agent_.setReply(QStringLiteral("getProfileList"), true, { stored.toJson() });
    agent_.setReply(QStringLiteral("getProfile"), true, { stored.toJson() });
    agent_.setReply(QStringLiteral("modifyProfile"), true, { stored.toJson() });
    LogSection log;

    EXPECT_EQ(ipc_interface::addProfile(profile), 3);
    const auto profiles = ipc_interface::getProfileList();
    ASSERT_TRUE(profiles);
    ASSERT_EQ(profiles->size(), 1);
    // The ksid read from the reply still reaches the caller; only the log copy leaves it out.
    EXPECT_EQ(profiles->at(0).ksid, QStringLiteral("k-123"));
    EXPECT_EQ(ipc_interface::getProfile().value_or(ProfileInfo()).ksid, QStringLiteral("k-123"));
    EXPECT_EQ(ipc_interface::modifyProfile(stored).value_or(ProfileInfo()).ksid, QStringLiteral("k-123"));

    const QString entries = log.text();
    EXPECT_TRUE(entries.contains(QStringLiteral("anna"))) << entries.toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("k-123"))) << entries.toStdString();
    // The agent got the texts unchanged.
    const auto added = agent_.requests(QStringLiteral("addProfile"));
    ASSERT_EQ(added.size(), 1u);
    // The agent received the profile's full JSON, ksid included.
    EXPECT_EQ(added[0].parameters, QJsonArray { profile.toJson() });
    const auto modified = agent_.requests(QStringLiteral("modifyProfile"));
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0].parameters, QJsonArray { stored.toJson() });
}

TEST_F(AgentClientTest, ClipboardTextsAndResourcesAreLoggedByLengthOnly)
{
    agent_.setReply(QStringLiteral("setClipboardData"), true, { true });
    agent_.setReply(QStringLiteral("getClipboardData"), true, { QStringLiteral("pw-1") });
    // "abc" in Base64.
    agent_.setReply(QStringLiteral("getBinaryResource"), true, { QStringLiteral("YWJj") });
    LogSection log;

    EXPECT_TRUE(ipc_interface::setClipboardData(QStringLiteral("pw-1")));
    EXPECT_EQ(ipc_interface::getClipboardData(), QStringLiteral("pw-1"));
    EXPECT_EQ(ipc_interface::getBinaryResource(QStringLiteral("dist/index.html")), QByteArray("abc"));

    const QString entries = log.text();
    EXPECT_FALSE(entries.contains(QStringLiteral("pw-1"))) << entries.toStdString();
    // Twice the same placeholder: once for the text sent to set the clipboard, once for the
    // clipboard reply; pw-1 has 4 characters.
    EXPECT_EQ(entries.count(QStringLiteral("\"<4 chars>\"")), 2) << entries.toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("YWJj"))) << entries.toStdString();
    // The resource reply's placeholder counts 4, the length of the Base64 text YWJj as received,
    // not the 3 bytes the caller gets.
    EXPECT_TRUE(entries.contains(QStringLiteral("\"<4 bytes>\""))) << entries.toStdString();
    // The rest of the entries stays readable.
    EXPECT_TRUE(entries.contains(QStringLiteral("\"method\": \"setClipboardData\"")));
    // The requested path stays in the log; only the resource itself is replaced.
    EXPECT_TRUE(entries.contains(QStringLiteral("dist/index.html")));
    EXPECT_EQ(agent_.requests(QStringLiteral("setClipboardData"))[0].parameters,
        QJsonArray { QStringLiteral("pw-1") });
}

// A clipboard reply that is not JSON is logged as a bare length with no surrounding JSON, and the
// wrapper returns an empty optional.
TEST_F(AgentClientTest, UnreadableRepliesOfHiddenTextsAreHiddenWhole)
{
    agent_.setAnswer(QStringLiteral("getClipboardData"), "secret-clip");
    LogSection log;
    EXPECT_FALSE(ipc_interface::getClipboardData());
    const QString entries = log.text();
    EXPECT_FALSE(entries.contains(QStringLiteral("secret-clip"))) << entries.toStdString();
    // secret-clip has 11 characters, which gives the placeholder checked here.
    EXPECT_TRUE(entries.contains(QStringLiteral("response: \t<11 chars>"))) << entries.toStdString();
}
