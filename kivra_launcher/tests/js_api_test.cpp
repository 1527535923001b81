/*
 * Tests the JavaScript API that launcher pages reach through JsCallHandler::reply. call builds the
 * envelope a page sends, a list holding one dictionary with kvx, id, method and params. replyTo
 * passes it in as from kLauncherPage and parses the text the page would receive. The scripted
 * agent_ of AgentTest answers behind the handler, so each test checks both the reply's result or
 * error and what, if anything, the agent was asked. The cases cover faulty envelopes and foreign
 * origins, parameter checks and size bounds applied before the agent, the agent's refusals and
 * silences, byte-order marks, window signals and what the log must not hold.
 */
#include "support/launcher_test_process.h"

#include "cef/js_api/js_call_handler.h"
#include "cef/marker_files.h"
#include "launcher_state.h"

#include <toolbox/ipc_define/response_msg.h>
#include <toolbox/js/js_dictionary_value.h>
#include <toolbox/js/js_list_value.h>
#include <toolbox/json_document.h>
#include <toolbox/stored_text_limits.h>
#include <toolbox/utility_structs/profile_info.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <functional>
#include <utility>

namespace launcher_test {
namespace {

using kivra_launcher::js_api::JsCallHandler;
using toolbox::JsDictionaryRef;
using toolbox::JsDictionaryValue;
using toolbox::JsListRef;
using toolbox::JsListValue;

// A launcher page's address and origins, passed with every call except in the origin test.
const pageshell::JsCallOrigin kLauncherPage { QUrl(QStringLiteral("kivra://dist/index.html#/login/select")),
    QStringLiteral("kivra://dist"), QStringLiteral("kivra://dist") };

// Wraps method and params as a page sends them: one dictionary at index 0 of the argument list,
// with kvx and id fixed so that their echo in the reply can be checked. When no params are given,
// an empty dictionary goes.
JsListRef call(const QString& method, const JsDictionaryRef& params = JsDictionaryValue::Create())
{
    JsDictionaryRef request = JsDictionaryValue::Create();
    request->SetString(QStringLiteral("kvx"), QStringLiteral("kvx-1"));
    request->SetString(QStringLiteral("id"), QStringLiteral("call-1"));
    request->SetString(QStringLiteral("method"), method);
    request->SetDictionary(QStringLiteral("params"), params);
    JsListRef list = JsListValue::Create();
    list->SetDictionary(0, request);
    return list;
}

QJsonObject replyTo(const JsListRef& arguments, const pageshell::JsCallOrigin& origin = kLauncherPage)
{
    const auto text
        = JsCallHandler::instance().reply(QStringLiteral("__kivra__sendToBrowser__"), arguments, origin);
    // No value means the page is to get no reply. The empty object returned then makes every
    // value() undefined, so any check of result or error fails rather than passes.
    if (!text)
        return {};
    // Read as the page's JSON.parse reads it: a U+FEFF that opens a string stays.
    return toolbox::JsonDocument::parse(QByteArray::fromStdString(*text)).object();
}

// The error the handler gives for a parameter it refuses itself; missing or mistyped arguments get
// it with an empty message.
QJsonObject invalidParameter(const QString& message)
{
    return QJsonObject { { "type", "FATAL" }, { "code", "INVALID_PARAMETER" }, { "message", message } };
}

class JsApiTest : public AgentTest
{
protected:
    // The add-profile flag is process-wide, so a test that sets it must not change how
    // pc.window.close acts in the next test.
    void TearDown() override { kivra_launcher::setAddProfileViewerOpen(false); }
};

TEST_F(JsApiTest, FaultyEnvelopesGetNoReply)
{
    // Five argument lists that hold no single call: none, an empty list, a call followed by a
    // second argument, a first argument that is no dictionary, and a dictionary without a method.
    JsListRef two = call(QStringLiteral("pc.profile.getProfiles"));
    two->SetInt(1, 5);
    JsListRef notDictionary = JsListValue::Create();
    notDictionary->SetString(0, QStringLiteral("pc.profile.getProfiles"));
    JsDictionaryRef noMethod = JsDictionaryValue::Create();
    noMethod->SetString(QStringLiteral("kvx"), QStringLiteral("k"));
    JsListRef withoutMethod = JsListValue::Create();
    withoutMethod->SetDictionary(0, noMethod);
    for (const JsListRef& arguments :
        { JsListRef(), JsListValue::Create(), two, notDictionary, withoutMethod })
        EXPECT_FALSE(JsCallHandler::instance()
                         .reply(QStringLiteral("__kivra__sendToBrowser__"), arguments, kLauncherPage)
                         .has_value());
}

TEST_F(JsApiTest, OnlyLauncherPagesAreAnswered)
{
    const QUrl launcherPage(QStringLiteral("kivra://dist/index.html"));
    // A page of another origin, and a document of opaque origin ("null": sandboxed, or sent with a CSP
    // sandbox header) at a launcher page's address or inside one.
    const pageshell::JsCallOrigin refused[] = {
        { QUrl(QStringLiteral("https://example.com/")), QStringLiteral("https://example.com"),
            QStringLiteral("kivra://dist") },
        { launcherPage, QStringLiteral("kivra://dist"), QStringLiteral("null") },
    };
    // Each refused origin must get no reply and send nothing to the agent, yet still leave the
    // method's name in the log.
    for (const pageshell::JsCallOrigin& origin : refused) {
        SCOPED_TRACE(origin.frameOrigin.toStdString());
        const LogSection section;
        EXPECT_FALSE(JsCallHandler::instance()
                         .reply(QStringLiteral("__kivra__sendToBrowser__"),
                             call(QStringLiteral("pc.profile.getProfiles")), origin)
                         .has_value());
        EXPECT_TRUE(agent_.requests().empty());
        EXPECT_TRUE(section.text().contains(QStringLiteral("pc.profile.getProfiles")));
    }
}

TEST_F(JsApiTest, AddProfileSendsTheRecordAndReportsTheAgentsRefusal)
{
    // restaurantNames arrives as a dictionary keyed "0" and "1", and the record sent to the agent
    // holds the names as the list x, y.
    JsDictionaryRef names = JsDictionaryValue::Create();
    names->SetString(QStringLiteral("0"), QStringLiteral("x"));
    names->SetString(QStringLiteral("1"), QStringLiteral("y"));
    JsDictionaryRef addInfo = JsDictionaryValue::Create();
    addInfo->SetString(QStringLiteral("username"), QStringLiteral("amy"));
    addInfo->SetString(QStringLiteral("ksid"), QStringLiteral("key-1"));
    addInfo->SetString(QStringLiteral("avatarImageUrl"), QStringLiteral("https://img/1.png"));
    addInfo->SetDictionary(QStringLiteral("restaurantNames"), names);
    JsDictionaryRef params = JsDictionaryValue::Create();
    params->SetDictionary(QStringLiteral("addInfo"), addInfo);

    // A negative code from the agent becomes an INVALID_PARAMETER error whose message carries the
    // code, with a null result.
    agent_.setReply(QStringLiteral("addProfile"), true, QJsonArray { -1 });
    const QJsonObject reply = replyTo(call(QStringLiteral("pc.profile.addProfile"), params));
    EXPECT_EQ(reply.value("error").toObject(), invalidParameter(QStringLiteral("add profile failed:-1")));
    EXPECT_TRUE(reply.value("result").isNull());
    // kvx and id come back from the envelope, and the reply is typed invoke.response, so the page
    // can match it to its call.
    EXPECT_EQ(reply.value("kvx").toString(), QStringLiteral("kvx-1"));
    EXPECT_EQ(reply.value("id").toString(), QStringLiteral("call-1"));
    EXPECT_EQ(reply.value("type").toString(), QStringLiteral("invoke.response"));

    const auto sent = agent_.requests(QStringLiteral("addProfile"));
    ASSERT_EQ(sent.size(), 1u);
    // The agent got the record as JSON text in its first parameter; the page's avatarImageUrl
    // arrives there as imageUrl.
    const auto profile = toolbox::utility_structs::ProfileInfo::fromJson(sent[0].parameters[0].toString());
    EXPECT_EQ(profile.username, QStringLiteral("amy"));
    EXPECT_EQ(profile.ksid, QStringLiteral("key-1"));
    EXPECT_EQ(profile.imageUrl, QStringLiteral("https://img/1.png"));
    EXPECT_EQ(profile.restaurantNames, (QStringList { QStringLiteral("x"), QStringLiteral("y") }));

    // A code of 8 comes back unchanged as the result.
    agent_.setReply(QStringLiteral("addProfile"), true, QJsonArray { 8 });
    EXPECT_EQ(replyTo(call(QStringLiteral("pc.profile.addProfile"), params)).value("result").toInt(), 8);
}

// A value the agent would not store reaches neither the agent nor its log: the page hears why.
TEST_F(JsApiTest, EnvironmentTextsAboveTheirLimitAreRefusedBeforeTheAgent)
{
    // Exactly the bound in bytes as ASCII, so it must pass.
    const QString atLimit(toolbox::maxEnvTextBytes, QLatin1Char('e'));
    // Each U+83DC takes three bytes in UTF-8, so bound/3 + 1 of them take 3·(bound/3 + 1) bytes,
    // at least one over the bound whatever its remainder by 3. With the 1 MiB the refusal names,
    // 349526 characters take 1048578 bytes.
    const QString overLimit(toolbox::maxEnvTextBytes / 3 + 1, QChar(0x83DC));
    const struct
    {
        QString name;
        QString value;
        QString refusal;
    } cases[] = {
        { QStringLiteral("menu"), overLimit, QStringLiteral("value is larger than 1 MiB.") },
        { overLimit, QStringLiteral("v"), QStringLiteral("name is larger than 1 MiB.") },
        { QStringLiteral("menu"), atLimit, QString() },
    };
    agent_.setReply(QStringLiteral("setEnvVaule"), true, QJsonArray { true });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        agent_.clearRequests();
        JsDictionaryRef env = JsDictionaryValue::Create();
        env->SetString(QStringLiteral("name"), c.name);
        env->SetString(QStringLiteral("value"), c.value);
        const QJsonObject reply = replyTo(call(QStringLiteral("pc.config.setEnv"), env));
        // An empty refusal marks the case that must reach the agent and get its true back.
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(reply.value("result"), QJsonValue(true));
            EXPECT_EQ(agent_.requests(QStringLiteral("setEnvVaule")).size(), 1u);
        } else {
            EXPECT_EQ(reply.value("error").toObject(), invalidParameter(c.refusal));
            // A refused value is not sent: the agent heard nothing in this case.
            EXPECT_TRUE(agent_.requests().empty());
        }
    }
}

// A profile's text the agent would not store reaches neither the agent nor its log: the page hears its
// bound. Restaurant names of 10 MB were stored whole and handed back with every profile list.
TEST_F(JsApiTest, ProfileTextsAboveTheirBoundsAreRefusedBeforeTheAgent)
{
    // Builds addProfile params with the given user name and avatar and a number of restaurant
    // names, each made of 3500 copies of U+9910, which is 10500 bytes in UTF-8.
    const auto addInfo = [](const QString& username, const QString& avatar, int names) {
        JsDictionaryRef list = JsDictionaryValue::Create();
        for (int i = 0; i < names; ++i)
            list->SetString(QString::number(i), QString(3500, QChar(0x9910)));
        JsDictionaryRef info = JsDictionaryValue::Create();
        info->SetString(QStringLiteral("username"), username);
        info->SetString(QStringLiteral("ksid"), QStringLiteral("key-1"));
        info->SetString(QStringLiteral("avatarImageUrl"), avatar);
        info->SetDictionary(QStringLiteral("restaurantNames"), list);
        JsDictionaryRef params = JsDictionaryValue::Create();
        params->SetDictionary(QStringLiteral("addInfo"), info);
        return params;
    };
    // At the field bound as ASCII. A user name and avatar of this length, together with 90 names
    // (945000 bytes, under the 1 MiB the names' refusal states), must all pass.
    const QString atField(toolbox::maxFieldTextBytes, QLatin1Char('a'));
    // Half the field bound in quotes, plus one letter: as plain text only about half the bound,
    // but each quote takes two bytes once escaped in JSON. With the 64 KiB the refusal names,
    // 32768 quotes and the x take 65537 escaped bytes, one over the bound.
    const QString overField = QString(toolbox::maxFieldTextBytes / 2, QLatin1Char('"')) + QLatin1Char('x');
    // Each refused case breaks one bound and names that field. 1000 names come to 10500000 bytes,
    // and the 2 MiB user name is far past its 64 KiB.
    const struct
    {
        JsDictionaryRef params;
        QString refusal;
    } cases[] = {
        { addInfo(QString(2 * 1024 * 1024, QLatin1Char('u')), QString(), 0),
            QStringLiteral("username is larger than 64 KiB.") },
        { addInfo(QStringLiteral("amy"), overField, 0),
            QStringLiteral("avatarImageUrl is larger than 64 KiB.") },
        { addInfo(QStringLiteral("amy"), QString(), 1000),
            QStringLiteral("restaurantNames is larger than 1 MiB.") },
        { addInfo(atField, atField, 90), QString() },
    };
    agent_.setReply(QStringLiteral("addProfile"), true, QJsonArray { 4 });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        agent_.clearRequests();
        const QJsonObject reply = replyTo(call(QStringLiteral("pc.profile.addProfile"), c.params));
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(reply.value("result"), QJsonValue(4));
            // The accepted profile reaches the agent once, and its code 4 comes back as the
            // result.
            EXPECT_EQ(agent_.requests(QStringLiteral("addProfile")).size(), 1u);
        } else {
            EXPECT_EQ(reply.value("error").toObject(), invalidParameter(c.refusal));
            EXPECT_TRUE(agent_.requests().empty());
        }
    }
}

// Whether a value would bring the file of the values past its bound only the agent can tell: the page
// hears its reason, not a bare false.
TEST_F(JsApiTest, TheAgentsReasonForRefusingAValueReachesThePage)
{
    // Answers this request's id with an error message in place of results, as an agent that
    // refuses the value would.
    agent_.setResponder(QStringLiteral("setEnvVaule"), [](const testsupport::FakeAgent::Request& request) {
        toolbox::ipc_define::ResponseMsg refusal(request.id);
        refusal.setErrMsg(QStringLiteral("the stored values would be larger than 8 MiB."));
        return refusal.toStdString();
    });
    JsDictionaryRef env = JsDictionaryValue::Create();
    env->SetString(QStringLiteral("name"), QStringLiteral("menu"));
    env->SetString(QStringLiteral("value"), QStringLiteral("v"));
    const QJsonObject reply = replyTo(call(QStringLiteral("pc.config.setEnv"), env));
    // The agent's message is passed through as the INVALID_PARAMETER message, not turned into a
    // false result.
    EXPECT_EQ(reply.value("error").toObject(),
        invalidParameter(QStringLiteral("the stored values would be larger than 8 MiB.")));
    EXPECT_TRUE(reply.value("result").isNull());
}

// Whether a profile would bring every stored profile's texts past their total only the agent can tell:
// the page hears its reason, not a bare failure code.
TEST_F(JsApiTest, TheAgentsReasonForRefusingAProfileReachesThePage)
{
    const QString reason = QStringLiteral("the stored profiles would be larger than 4 MiB.");
    agent_.setResponder(
        QStringLiteral("addProfile"), [reason](const testsupport::FakeAgent::Request& request) {
            toolbox::ipc_define::ResponseMsg refusal(request.id);
            refusal.setErrMsg(reason);
            return refusal.toStdString();
        });
    JsDictionaryRef addInfo = JsDictionaryValue::Create();
    addInfo->SetString(QStringLiteral("username"), QStringLiteral("amy"));
    addInfo->SetString(QStringLiteral("ksid"), QStringLiteral("key-1"));
    JsDictionaryRef params = JsDictionaryValue::Create();
    params->SetDictionary(QStringLiteral("addInfo"), addInfo);
    const QJsonObject reply = replyTo(call(QStringLiteral("pc.profile.addProfile"), params));
    // As with values, the profile refusal reaches the page in the agent's own words, with a null
    // result.
    EXPECT_EQ(reply.value("error").toObject(), invalidParameter(reason));
    EXPECT_TRUE(reply.value("result").isNull());
}

// Qt's JSON parser drops a byte-order mark that opens a string: a user name "\ufeffamy" was listed as "amy".
TEST_F(JsApiTest, TextsOpeningWithAByteOrderMarkReachThePageAsStored)
{
    // A byte-order mark opens the user name, a restaurant name and an environment value, and each
    // must come back to the page with it.
    const QString mark(QChar(0xFEFF));
    toolbox::utility_structs::ProfileInfo stored;
    stored.id = 1;
    stored.username = mark + QStringLiteral("amy");
    stored.restaurantNames = QStringList { mark + QStringLiteral("noodles") };
    agent_.setReply(QStringLiteral("getProfileList"), true, QJsonArray { stored.toJson() });
    agent_.setReply(QStringLiteral("getEnvVaule"), true, QJsonArray { mark + QStringLiteral("prod") });
    const QJsonArray profiles
        = replyTo(call(QStringLiteral("pc.profile.getProfiles"))).value("result").toArray();
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].toObject().value("username").toString(), stored.username);
    EXPECT_EQ(profiles[0].toObject().value("restaurantNames").toArray(),
        (QJsonArray { stored.restaurantNames[0] }));

    JsDictionaryRef env = JsDictionaryValue::Create();
    env->SetString(QStringLiteral("name"), mark + QStringLiteral("ENV"));
    EXPECT_EQ(replyTo(call(QStringLiteral("pc.config.getEnv"), env)).value("result").toString(),
        mark + QStringLiteral("prod"));
    // The name is sent to the agent with its mark as well.
    const auto asked = agent_.requests(QStringLiteral("getEnvVaule"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].parameters, (QJsonArray { mark + QStringLiteral("ENV") }));
}

// One call whose parameters fill leaves missing or mistyped; key names the faulty parameter for
// the trace only.
struct ParameterCase
{
    const char* method;
    const char* key;
    std::function<void(const JsDictionaryRef&)> fill; // arguments of the wrong type, or none
};

TEST_F(JsApiTest, MissingOrMistypedArgumentsGetInvalidParameter)
{
    const std::vector<ParameterCase> cases = {
        { "pc.profile.addProfile", "addInfo", [](const JsDictionaryRef&) {} },
        { "pc.profile.addProfile", "addInfo",
            [](const JsDictionaryRef& p) { p->SetString("addInfo", "x"); } },
        { "pc.profile.launchProfile", "id", [](const JsDictionaryRef& p) { p->SetString("id", "1"); } },
        { "pc.profile.removeProfile", "id", [](const JsDictionaryRef& p) { p->SetDouble("id", 1.5); } },
        { "pc.config.getEnv", "name", [](const JsDictionaryRef&) {} },
        { "pc.config.setEnv", "value", [](const JsDictionaryRef& p) { p->SetString("name", "env"); } },
    };
    for (const ParameterCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.key);
        agent_.clearRequests();
        JsDictionaryRef params = JsDictionaryValue::Create();
        c.fill(params);
        const QJsonObject reply = replyTo(call(QString::fromLatin1(c.method), params));
        // These get an empty message, unlike the size bounds, which name the failing field.
        EXPECT_EQ(reply.value("error").toObject(), invalidParameter(QString()));
        // Checked before any agent call.
        EXPECT_TRUE(agent_.requests().empty());
    }
}

TEST_F(JsApiTest, ProfilesAreNeverCurrentInTheLauncher)
{
    toolbox::utility_structs::ProfileInfo first;
    first.id = 1;
    first.isUsing = true;
    toolbox::utility_structs::ProfileInfo second;
    second.id = 2;
    agent_.setReply(QStringLiteral("getProfileList"), true, QJsonArray { first.toJson(), second.toJson() });
    const QJsonArray profiles
        = replyTo(call(QStringLiteral("pc.profile.getProfiles"))).value("result").toArray();
    ASSERT_EQ(profiles.size(), 2);
    // toBool(true) defaults to true, so a missing or non-boolean isCurrent fails as well; the
    // agent's isUsing on the first profile does not reach the page.
    for (const QJsonValue& profile : profiles) {
        ASSERT_TRUE(profile.toObject().contains("isCurrent"));
        EXPECT_FALSE(profile.toObject().value("isCurrent").toBool(true));
    }
    // The agent's order is kept.
    EXPECT_EQ(profiles[0].toObject().value("id").toInt(), 1);
}

// A page that saves what it read must not hear a value made up for a call the agent did not answer.
TEST_F(JsApiTest, UnansweredAgentCallsReachThePageAsFailures)
{
    JsDictionaryRef id = JsDictionaryValue::Create();
    id->SetInt(QStringLiteral("id"), 3);
    JsDictionaryRef env = JsDictionaryValue::Create();
    env->SetString(QStringLiteral("name"), QStringLiteral("env"));
    env->SetString(QStringLiteral("value"), QStringLiteral("test"));
    JsDictionaryRef addInfo = JsDictionaryValue::Create();
    addInfo->SetString(QStringLiteral("username"), QStringLiteral("amy"));
    addInfo->SetString(QStringLiteral("ksid"), QStringLiteral("key-of-amy"));
    JsDictionaryRef add = JsDictionaryValue::Create();
    add->SetDictionary(QStringLiteral("addInfo"), addInfo);
    // The one error every operation gives when the agent's answer is none.
    const QJsonObject noAnswer { { "type", "FATAL" }, { "code", "AGENT_NO_ANSWER" },
        { "message", "the agent did not answer" } };
    const struct
    {
        const char* method;
        JsDictionaryRef params;
        const char* agentMethod;
    } rows[] = {
        { "pc.profile.addProfile", add, "addProfile" },
        { "pc.profile.getProfiles", JsDictionaryValue::Create(), "getProfileList" },
        { "pc.profile.launchProfile", id, "launchApp" },
        { "pc.profile.removeProfile", id, "removeProfile" },
        { "pc.config.getEnv", env, "getEnvVaule" },
        { "pc.config.setEnv", env, "setEnvVaule" },
    };
    // A reply that is none: the empty text the agent gives for a request it cannot read, text that is no
    // JSON, and the agent's word that it ran nothing as its caller had given up.
    const std::pair<const char*, std::function<void(const QString&)>> answers[] = {
        { "empty text", [this](const QString& method) { agent_.setAnswer(method, std::string()); } },
        { "not json", [this](const QString& method) { agent_.setAnswer(method, "not json"); } },
        { "not run", [this](const QString& method) { agent_.setNotRun(method); } },
    };
    // Each of the three answers is scripted for each of the six operations, 18 cases in all.
    for (const auto& [answer, script] : answers) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.method) + " [" + answer + "]");
            // Scripted before the record is cleared, so only the page's call is counted below.
            script(QString::fromLatin1(row.agentMethod));
            agent_.clearRequests();
            const QJsonObject reply = replyTo(call(QString::fromLatin1(row.method), row.params));
            // result is present and null rather than missing.
            EXPECT_EQ(reply.value("result"), QJsonValue(QJsonValue::Null));
            EXPECT_EQ(reply.value("error").toObject(), noAnswer);
            // The request went out once: the failure comes from the answer, not from a call that
            // was never made.
            EXPECT_EQ(agent_.requests(QString::fromLatin1(row.agentMethod)).size(), 1u);
        }
    }
}

TEST_F(JsApiTest, ValueOperationsCarryTheAgentsAnswer)
{
    JsDictionaryRef id = JsDictionaryValue::Create();
    id->SetInt(QStringLiteral("id"), 3);
    agent_.setReply(QStringLiteral("launchApp"), true, QJsonArray { true });
    EXPECT_TRUE(replyTo(call(QStringLiteral("pc.profile.launchProfile"), id)).value("result").toBool());
    // A reply flagged as failed reaches the page as a false result, not as an error, unlike no
    // answer at all.
    agent_.setReply(QStringLiteral("removeProfile"), false);
    EXPECT_EQ(
        replyTo(call(QStringLiteral("pc.profile.removeProfile"), id)).value("result"), QJsonValue(false));

    JsDictionaryRef env = JsDictionaryValue::Create();
    env->SetString(QStringLiteral("name"), QStringLiteral("env"));
    env->SetString(QStringLiteral("value"), QStringLiteral("test"));
    agent_.setReply(QStringLiteral("getEnvVaule"), true, QJsonArray { "prod" });
    EXPECT_EQ(replyTo(call(QStringLiteral("pc.config.getEnv"), env)).value("result").toString(),
        QStringLiteral("prod"));
    agent_.setReply(QStringLiteral("setEnvVaule"), true, QJsonArray { true });
    EXPECT_TRUE(replyTo(call(QStringLiteral("pc.config.setEnv"), env)).value("result").toBool());
    const auto sent = agent_.requests(QStringLiteral("setEnvVaule"));
    ASSERT_EQ(sent.size(), 1u);
    // name and value go to the agent in that order.
    EXPECT_EQ(sent[0].parameters, (QJsonArray { "env", "test" }));
}

TEST_F(JsApiTest, AnUnknownNameGetsABareReplyAndALogEntry)
{
    const LogSection section;
    // A method name that differs only in case is unknown. The page gets a reply carrying just the
    // id, and the log names the method.
    const QJsonObject reply = replyTo(call(QStringLiteral("pc.profile.GetProfiles")));
    EXPECT_EQ(reply.value("id").toString(), QStringLiteral("call-1"));
    EXPECT_FALSE(reply.contains("result"));
    EXPECT_FALSE(reply.contains("error"));
    EXPECT_TRUE(agent_.requests().empty());
    EXPECT_TRUE(section.text().contains(QStringLiteral("js api not found [pc.profile.GetProfiles]")));
}

TEST_F(JsApiTest, WindowOperationsSignalTheWorker)
{
    QSignalSpy close(&JsCallHandler::instance(), &JsCallHandler::closeAddProfileViewerSignal);
    QSignalSpy exit(&JsCallHandler::instance(), &JsCallHandler::exitLauncherSignal);
    QSignalSpy open(&JsCallHandler::instance(), &JsCallHandler::showAddProfileViewerSignal);

    // With the add-profile flag set, pc.window.close closes that window and does not end the
    // launcher; the reply has neither result nor error.
    kivra_launcher::setAddProfileViewerOpen(true);
    QJsonObject reply = replyTo(call(QStringLiteral("pc.window.close")));
    EXPECT_FALSE(reply.contains("result"));
    EXPECT_FALSE(reply.contains("error"));
    EXPECT_EQ(close.count(), 1);
    EXPECT_EQ(exit.count(), 0);

    // With the flag cleared, the same call raises exitLauncherSignal instead.
    kivra_launcher::setAddProfileViewerOpen(false);
    replyTo(call(QStringLiteral("pc.window.close")));
    EXPECT_EQ(close.count(), 1);
    EXPECT_EQ(exit.count(), 1);

    // Opening the add-profile dialog is signalled to the Worker and answered with the call's id.
    reply = replyTo(call(QStringLiteral("pc.window.openAddProfileDlg")));
    EXPECT_EQ(reply.value("id").toString(), QStringLiteral("call-1"));
    EXPECT_EQ(open.count(), 1);
}

TEST_F(JsApiTest, PagesCannotSwitchCertificateChecksOff)
{
    // Removed first, so that a tag left by an earlier run cannot decide the checks below.
    kivra_launcher::removeIgnoreCertificateErrorTag();
    const LogSection section;
    // The page's request is refused: result false, no tag, no marker file in the working folder,
    // and a log line that says refused.
    const QJsonObject reply = replyTo(call(QStringLiteral("pc.system.createTagForIgnoreCertificateError")));
    EXPECT_EQ(reply.value("result"), QJsonValue(false));
    EXPECT_FALSE(kivra_launcher::hasIgnoreCertificateErrorTag());
    EXPECT_FALSE(QFile::exists(QStringLiteral("ignore_certificate_error_tag")));
    EXPECT_TRUE(section.text().contains(QStringLiteral("refused")));
}

TEST_F(JsApiTest, LoggedRepliesHaveNoLoginKeys)
{
    toolbox::utility_structs::ProfileInfo profile;
    profile.ksid = QStringLiteral("secret-login-key");
    agent_.setReply(QStringLiteral("getProfileList"), true, QJsonArray { profile.toJson() });
    const LogSection section;
    const QJsonObject reply = replyTo(call(QStringLiteral("pc.profile.getProfiles")));
    // The page gets the key in the record; only the log leaves it out.
    EXPECT_EQ(reply.value("result").toArray().at(0).toObject().value("ksid").toString(),
        QStringLiteral("secret-login-key"));
    const QString log = section.text();
    // The reply is logged, yet without the key.
    EXPECT_TRUE(log.contains(QStringLiteral("reponse to browser: ")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret-login-key")));
}

} // namespace
} // namespace launcher_test
