/*
 * Tests the launcher's wrappers for the agent's operations against the scripted agent_. Each test
 * scripts answers per method with setReply, setAnswer or setNotRun, runs a wrapper and reads what
 * the agent heard through requests(). The cases check which operation and parameters go out, the
 * answer-by time each request carries, how each wrapper turns a reply, a failed reply or no answer
 * into its result, and that login keys stay out of the log. Loops clear the recorded requests
 * before each call, so the counts cover that call alone.
 */
#include "support/launcher_test_process.h"

#include "ipc_interface/launcher_calls.h"

#include <toolbox/ipc_define/request_msg.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <functional>

namespace launcher_test {
namespace {

namespace calls = kivra_launcher::ipc_interface;
using toolbox::utility_structs::ProfileInfo;

// Inherits agent_ from AgentTest; agent_ records each request and answers with what was scripted
// for its method.
class AgentCallsTest : public AgentTest
{
};

// One wrapper call, with the method name the agent must hear and the exact JSON parameters it must
// carry.
struct ArgumentCase
{
    const char* method;
    std::function<void()> call;
    QJsonArray parameters;
};

TEST_F(AgentCallsTest, EachWrapperSendsItsOperationWithItsArguments)
{
    ProfileInfo profile;
    profile.username = QStringLiteral("amy");
    // getDir and getUserAgent send fixed parameters of their own although the wrappers take none,
    // and getBestProxy sends none although it fills three outputs.
    const std::vector<ArgumentCase> cases = {
        { "addProfile", [&] { calls::addProfile(profile); }, QJsonArray { profile.toJson() } },
        { "getProfileList", [] { calls::getProfileList(); }, QJsonArray {} },
        { "removeProfile", [] { calls::removeProfile(4); }, QJsonArray { 4 } },
        { "launchApp", [] { calls::launchApp(5); }, QJsonArray { 5 } },
        { "getEnvVaule", [] { calls::getEnvVaule(QStringLiteral("env")); }, QJsonArray { "env" } },
        { "setEnvVaule", [] { calls::setEnvVaule(QStringLiteral("env"), QStringLiteral("test")); },
            QJsonArray { "env", "test" } },
        { "getDir", [] { calls::getDir(); }, QJsonArray { 0, "resourceDir" } },
        { "getUserAgent", [] { calls::getUserAgent(); }, QJsonArray { "Kivra/4.2.3" } },
        { "getBinaryResource", [] { calls::getBinaryResource(QStringLiteral("dist/index.html")); },
            QJsonArray { "dist/index.html" } },
        { "changeLauncherToForeground", [] { calls::changeLauncherToForeground(); }, QJsonArray {} },
        { "needSetProxy", [] { calls::needSetProxy(); }, QJsonArray {} },
        { "getBestProxy",
            [] {
                QString ip, host;
                int port = 0;
                calls::getBestProxy(ip, port, host);
            },
            QJsonArray {} },
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.method);
        agent_.clearRequests();
        // Every method gets a successful reply holding one true, so each wrapper returns normally.
        agent_.setReply(QString::fromLatin1(c.method), true, QJsonArray { true });
        c.call();
        const auto requests = agent_.requests();
        // Exactly one request: a wrapper neither skips the agent nor asks it twice.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, QString::fromLatin1(c.method));
        EXPECT_EQ(requests[0].parameters, c.parameters);
    }
}

// Every call says by when it must be answered, so that the agent does nothing the launcher has stopped
// waiting for: its own time-out, or the bus's 30 s for those given none.
TEST_F(AgentCallsTest, ARequestSaysWhenTheLauncherGivesUp)
{
    struct Case
    {
        const char* method;
        std::function<void()> call;
        qint64 givesUpAfterMs;
    };
    // Only setEnvVaule carries a time-out of its own, 10000 ms.
    const Case cases[] = {
        { "setEnvVaule", [] { calls::setEnvVaule(QStringLiteral("env"), QStringLiteral("test")); }, 10000 },
        { "addProfile", [] { calls::addProfile(ProfileInfo()); }, 30000 },
        { "getDir", [] { calls::getDir(); }, 30000 },
        { "getUserAgent", [] { calls::getUserAgent(); }, 30000 },
    };
    // The steady clock is used, so a change of the wall clock during the test cannot move the
    // bounds.
    const auto monotonicMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        agent_.setReply(QString::fromLatin1(c.method), true, QJsonArray { true });
        agent_.clearRequests();
        const qint64 before = monotonicMs();
        c.call();
        const qint64 after = monotonicMs();
        const auto requests = agent_.requests(QString::fromLatin1(c.method));
        ASSERT_EQ(requests.size(), 1u);
        toolbox::ipc_define::RequestMsg heard;
        ASSERT_TRUE(heard.fromString(QString::fromStdString(requests[0].text)));
        // answerBy must lie between the call's start and its end, each plus the time-out. Example:
        // a call that runs from 1000 to 1003 in a 30000 ms case accepts any answerBy from 31000 to
        // 31003.
        EXPECT_GE(heard.answerBy(), before + c.givesUpAfterMs);
        EXPECT_LE(heard.answerBy(), after + c.givesUpAfterMs);
    }
}

TEST_F(AgentCallsTest, AddProfileTellsFailedCallsFromBadReplies)
{
    // In a reply flagged as successful, the first result is returned as the code, negative or not.
    agent_.setReply(QStringLiteral("addProfile"), true, QJsonArray { 12 });
    EXPECT_EQ(calls::addProfile(ProfileInfo()), 12);
    agent_.setReply(QStringLiteral("addProfile"), true, QJsonArray { -1 });
    EXPECT_EQ(calls::addProfile(ProfileInfo()), -1);
    agent_.setReply(QStringLiteral("addProfile"), true, QJsonArray {});
    // A successful reply with no result yields -4 and a failed one -3; both are codes, unlike no
    // answer at all.
    EXPECT_EQ(calls::addProfile(ProfileInfo()), -4);
    agent_.setReply(QStringLiteral("addProfile"), false);
    EXPECT_EQ(calls::addProfile(ProfileInfo()), -3);
    // No answer is no code: the page hears that the agent did not answer.
    agent_.setAnswer(QStringLiteral("addProfile"), "not json");
    EXPECT_EQ(calls::addProfile(ProfileInfo()), std::nullopt);
    // setNotRun scripts the agent's word that it ran nothing, and that too gives no value.
    agent_.setNotRun(QStringLiteral("addProfile"));
    EXPECT_EQ(calls::addProfile(ProfileInfo()), std::nullopt);
}

TEST_F(AgentCallsTest, ResultsAreReadByEachWrappersRule)
{
    agent_.setReply(QStringLiteral("launchApp"), true, QJsonArray { true, false });
    // launchApp reads only its first result, so the trailing false is ignored.
    EXPECT_EQ(calls::launchApp(1), std::optional<bool>(true));
    // The exact-flag rule wants exactly one result.
    agent_.setReply(QStringLiteral("removeProfile"), true, QJsonArray { true, true });
    EXPECT_EQ(calls::removeProfile(1), std::optional<bool>(false));
    agent_.setReply(QStringLiteral("getEnvVaule"), false);
    EXPECT_EQ(calls::getEnvVaule(QStringLiteral("env")), std::nullopt);

    ProfileInfo first;
    first.id = 1;
    ProfileInfo second;
    second.id = 2;
    // The empty string between the two records is skipped, not counted as a profile, and the order
    // is kept.
    agent_.setReply(
        QStringLiteral("getProfileList"), true, QJsonArray { first.toJson(), "", second.toJson() });
    const auto profiles = calls::getProfileList();
    ASSERT_TRUE(profiles);
    ASSERT_EQ(profiles->size(), 2);
    EXPECT_EQ(profiles->at(0).id, 1);
    EXPECT_EQ(profiles->at(1).id, 2);
    agent_.setReply(QStringLiteral("getProfileList"), false);
    // A failed reply gives no list at all rather than an empty one.
    EXPECT_EQ(calls::getProfileList(), std::nullopt);
}

// The pages hear a failure for these: no value is made up for a call the agent did not answer.
TEST_F(AgentCallsTest, UnansweredCallsOfThePagesGiveNoValue)
{
    for (const char* method :
        { "getProfileList", "removeProfile", "launchApp", "getEnvVaule", "setEnvVaule" })
        agent_.setAnswer(QString::fromLatin1(method), "not json");
    EXPECT_EQ(calls::getProfileList(), std::nullopt);
    EXPECT_EQ(calls::removeProfile(1), std::nullopt);
    EXPECT_EQ(calls::launchApp(1), std::nullopt);
    EXPECT_EQ(calls::getEnvVaule(QStringLiteral("env")), std::nullopt);
    EXPECT_EQ(calls::setEnvVaule(QStringLiteral("env"), QStringLiteral("v")), std::nullopt);
}

TEST_F(AgentCallsTest, BestProxyNeedsAnAddress)
{
    QString ip = QStringLiteral("keep");
    QString host;
    int port = -7;
    // A result that is no JSON object fails the call and leaves every output as it was.
    agent_.setReply(QStringLiteral("getBestProxy"), true, QJsonArray { "not json" });
    EXPECT_FALSE(calls::getBestProxy(ip, port, host));
    EXPECT_EQ(ip, QStringLiteral("keep"));
    EXPECT_EQ(port, -7);

    // The keys proxy_ip, proxy_port and proxy_host_name fill ip, port and host.
    agent_.setReply(QStringLiteral("getBestProxy"), true,
        QJsonArray { R"({"proxy_ip":"127.0.0.1","proxy_port":3128,"proxy_host_name":"proxy"})" });
    EXPECT_TRUE(calls::getBestProxy(ip, port, host));
    EXPECT_EQ(ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port, 3128);
    EXPECT_EQ(host, QStringLiteral("proxy"));

    // Without proxy_ip the call fails, even though a port is given.
    agent_.setReply(QStringLiteral("getBestProxy"), true, QJsonArray { R"({"proxy_port":3128})" });
    EXPECT_FALSE(calls::getBestProxy(ip, port, host));
}

TEST_F(AgentCallsTest, EveryCallLogsItsRequestAndBareReplyWithoutLoginKeys)
{
    ProfileInfo profile;
    profile.username = QStringLiteral("amy");
    // The login key must reach the agent but never the log.
    profile.ksid = QStringLiteral("secret-login-key");
    agent_.setReply(QStringLiteral("addProfile"), true, QJsonArray { 3 });
    agent_.setReply(QStringLiteral("getProfileList"), true, QJsonArray { profile.toJson() });

    const LogSection section;
    calls::addProfile(profile);
    calls::getProfileList();
    const QString log = section.text();

    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("addProfile")));
    EXPECT_TRUE(log.contains(QStringLiteral("getProfileList")));
    EXPECT_TRUE(log.contains(QStringLiteral("amy")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret-login-key")));
    // No line carries a "response: " label: replies are logged bare.
    EXPECT_FALSE(log.contains(QStringLiteral("response: ")));
    // Two calls, each writing a request entry and a reply entry that name src/ipc_interface, make
    // four mentions.
    EXPECT_EQ(log.count(QStringLiteral("src/ipc_interface")), 4);
    // The record itself was sent as it stands.
    const auto sent = agent_.requests(QStringLiteral("addProfile"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].parameters[0].toString().contains(QStringLiteral("secret-login-key")));
}

} // namespace
} // namespace launcher_test
