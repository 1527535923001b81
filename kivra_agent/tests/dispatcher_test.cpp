/*
 * Tests of ServiceHandler::requeset, the step that turns one JSON request text into one reply text
 * and logs a function entry and a message entry for it. SetUp adds test operations to the
 * process-wide OperationTable after the fixture's handler has been built, so a name the handler
 * already entered, heartBeat, now runs the test's version. Each test sends texts built by
 * requestText and reads back the reply's id, success and results. LogCapture shows what the log
 * kept, including which parts were hidden or shortened to lengths.
 */
#include "support/agent_test_support.h"

#include "thrift_handler/operation_table.h"
#include "thrift_handler/reply_forms.h"
#include "thrift_handler/request_arguments.h"
#include "thrift_handler/thrift_handler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>

using namespace ThriftHandler;
using agent_test::jsonObject;
using agent_test::LogCapture;
using agent_test::requeset;
using toolbox::ipc_define::RequestMsg;
using toolbox::ipc_define::ResponseMsg;

namespace {

// Builds the request's JSON text; the default id "{r-1}" is what replies made with reply(request)
// carry back, and an empty id makes the request unreadable.
QString requestText(
    const QString& method, const QJsonArray& parameters, const QString& id = QStringLiteral("{r-1}"))
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject { { "id", id }, { "method", method }, { "parameters", parameters } })
            .toJson());
}

// Test operations, entered after the handler's constructor so that they win over the agent's own entries.
class DispatcherTest : public ::testing::Test
{
protected:
    // The handler member is built before SetUp runs, so these adds come after its constructor and
    // replace any same-named entries it made.
    void SetUp() override
    {
        OperationTable& table = OperationTable::get();
        // Parameters [3] give results [30], which shows this entry ran and not the agent's own
        // heartBeat.
        table.add(QStringLiteral("heartBeat"),
            [](const RequestMsg& request) { return reply(request, { profileIdArgument(request) * 10 }); });
        // Echoes its arguments as its results.
        const Operation echo = [](const RequestMsg& request) {
            // Starting from reply(request) keeps the request's id; emptyReply in testEmpty gives
            // an empty id instead.
            ResponseMsg response = reply(request);
            for (int i = 0; i < request.argumentCount(); ++i)
                response.addResult(request.argumentAt(i));
            return response;
        };
        table.add(QStringLiteral("testEcho"), echo);
        // The same echo, but its texts are logged by length only: "hunter2 口令" is seven letters, a
        // space and two characters, so it is logged as "<10 chars>".
        table.add(QStringLiteral("testClipboard"), echo, LoggedAs::TextArguments | LoggedAs::TextResults);
        table.add(
            QStringLiteral("testResource"),
            [](const RequestMsg& request) {
                // BinaryResults logs the five bytes as "<5 bytes>" while the client still gets
                // their base64 text.
                return reply(
                    request, { QString::fromLatin1(QByteArray("\x01\x02\x03\x04\x05", 5).toBase64()) });
            },
            LoggedAs::BinaryResults);
        // Ignores its request, so its reply has an empty id and no results, yet still says
        // success.
        table.add(QStringLiteral("testEmpty"), [](const RequestMsg&) { return emptyReply(); });
        table.add(
            QStringLiteral("testFalse"), [](const RequestMsg& request) { return reply(request, { false }); });
    }

    ServiceHandler handler;
};

TEST_F(DispatcherTest, HeartBeatIsAnsweredByItsHandlerWithoutAnyLogEntry)
{
    LogCapture log;
    const QJsonObject answer
        = jsonObject(requeset(handler, requestText(QStringLiteral("heartBeat"), QJsonArray { 3 })));
    EXPECT_EQ(answer.value("id").toString(), QStringLiteral("{r-1}"));
    EXPECT_TRUE(answer.value("success").toBool());
    EXPECT_EQ(answer.value("results").toArray(), (QJsonArray { 30 }));
    EXPECT_TRUE(log.entries().isEmpty()) << log.all().toStdString();
}

// What reaches the client is untouched; the log's copies hold neither login keys nor clipboard texts nor
// resource bytes, only their lengths.
TEST_F(DispatcherTest, LogCopiesHideLoginKeysAndSecretTextsButRepliesKeepThem)
{
    struct Case
    {
        const char* method;
        QJsonArray parameters;
        QStringList hidden; // never in the log
        QStringList logged; // in the log
    };
    // The key sits inside a JSON text passed as a plain string; the log must hide it there too,
    // while the username stays visible.
    const QString record = QStringLiteral(R"({"id":4,"ksid":"KEY-IN-RECORD","username":"ann"})");
    const Case cases[] = {
        { "testEcho",
            QJsonArray { QJsonObject { { "profile", QJsonObject { { "ksid", "KEY-NESTED" } } } }, record },
            { "KEY-NESTED", "KEY-IN-RECORD" }, { "ann" } },
        { "testClipboard", QJsonArray { QStringLiteral("hunter2 口令") }, { "hunter2" }, { "<10 chars>" } },
        { "testResource", QJsonArray { QStringLiteral("index.html") }, { "AQIDBAU=" },
            { "<5 bytes>", "index.html" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        LogCapture log;
        const std::string answer
            = requeset(handler, requestText(QString::fromLatin1(c.method), c.parameters));
        const QJsonObject reply = jsonObject(answer);
        ASSERT_TRUE(reply.value("success").toBool());
        // testResource's result is not its argument, so it is compared with the base64 text
        // instead.
        if (QByteArray(c.method) != "testResource")
            EXPECT_EQ(reply.value("results").toArray(), c.parameters);
        else
            EXPECT_EQ(reply.value("results").toArray(), (QJsonArray { QStringLiteral("AQIDBAU=") }));

        // One "function" entry holds the handler's name, its source path and the arguments; one
        // "message" entry holds the return.
        EXPECT_EQ(log.types(), (QStringList { "function", "message" }));
        const QStringList entries = log.entries();
        ASSERT_EQ(entries.size(), 2);
        EXPECT_TRUE(
            entries.at(0).contains(QStringLiteral("name:\t\tThriftHandler::ServiceHandler::requeset\t\n"
                                                  "arguments:\t\t")))
            << entries.at(0).toStdString();
        EXPECT_TRUE(entries.at(1).contains(QStringLiteral("return: \t"))) << entries.at(1).toStdString();
        EXPECT_TRUE(entries.at(0).contains(QStringLiteral("src/thrift_handler/thrift_handler")));
        for (const QString& text : c.hidden)
            EXPECT_FALSE(log.all().contains(text)) << text.toStdString() << " in " << log.all().toStdString();
        for (const QString& text : c.logged)
            EXPECT_TRUE(log.all().contains(text))
                << text.toStdString() << " not in " << log.all().toStdString();
    }
}

// Names are matched by case, so "HeartBeat" is unknown; the refusal carries an empty id and adds
// an "error" entry between the other two.
TEST_F(DispatcherTest, UnknownOperationIsRefusedByNameAndLogged)
{
    LogCapture log;
    const QJsonObject answer
        = jsonObject(requeset(handler, requestText(QStringLiteral("HeartBeat"), QJsonArray { 3 })));
    EXPECT_EQ(answer,
        (QJsonObject { { "id", "" }, { "success", false }, { "error", "Function HeartBeat not exist" } }));
    EXPECT_EQ(log.types(), (QStringList { "function", "error", "message" }));
    EXPECT_TRUE(log.entries().value(1).contains(QStringLiteral("Function HeartBeat not exist")));
}

// In turn: an empty id, text that is not JSON, a JSON array, no method, no parameters, and an
// empty text.
TEST_F(DispatcherTest, UnreadableRequestsLeaveTheReplyEmptyAndLogNothing)
{
    const QString unreadable[] = {
        requestText(QStringLiteral("testEcho"), QJsonArray {}, QString()),
        QStringLiteral("not json"),
        QStringLiteral("[1,2]"),
        QStringLiteral(R"({"id":"{r}","parameters":[]})"),
        QStringLiteral(R"({"id":7,"method":"testEcho"})"),
        QString(),
    };
    for (const QString& text : unreadable) {
        SCOPED_TRACE(text.toStdString());
        LogCapture log;
        // A sentinel value shows that requeset leaves the reply string as it was for these inputs.
        std::string reply = "untouched";
        handler.requeset(reply, text.toStdString());
        EXPECT_EQ(reply, "untouched");
        EXPECT_TRUE(log.entries().isEmpty());
    }
}

// success is true for each found operation, even when its only result is false or its reply has no
// id.
TEST_F(DispatcherTest, EveryFoundReplySaysSuccess)
{
    EXPECT_EQ(jsonObject(requeset(handler, requestText(QStringLiteral("testEmpty"), QJsonArray { 1 }))),
        (QJsonObject { { "id", "" }, { "success", true }, { "results", QJsonArray {} } }));
    EXPECT_EQ(jsonObject(requeset(handler, requestText(QStringLiteral("testFalse"), QJsonArray {}))),
        (QJsonObject { { "id", "{r-1}" }, { "success", true }, { "results", QJsonArray { false } } }));
}

// A caller that gave up has heard a failure: its request, taken late, does nothing and says so. One whose
// time is not over is run as any other.
TEST_F(DispatcherTest, ARequestWhoseCallerGaveUpIsNotRun)
{
    // Entered into the shared table, so it outlives this test.
    int runs = 0;
    OperationTable::get().add(QStringLiteral("testCounted"), [&runs](const RequestMsg& request) {
        ++runs;
        return reply(request, { true });
    });
    // The answer-by times are milliseconds on the steady clock: now - 1 has already passed, and
    // now + 60000 leaves a minute.
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    RequestMsg request(QStringLiteral("testCounted"));
    const auto callAnsweredBy = [this, &request](qint64 answerBy) {
        request.setAnswerBy(answerBy);
        ResponseMsg response;
        EXPECT_TRUE(response.fromString(QString::fromStdString(requeset(handler, request.toString()))));
        return response;
    };

    LogCapture log;
    const ResponseMsg late = callAnsweredBy(now - 1);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(late.success());
    // A caller that still waits reads this as no answer, not as a refusal of the request.
    EXPECT_TRUE(late.notRun());
    EXPECT_TRUE(log.all().contains(QStringLiteral("testCounted not run: its caller gave up")))
        << log.all().toStdString();

    const ResponseMsg inTime = callAnsweredBy(now + 60000);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(inTime.success());
    EXPECT_FALSE(inTime.notRun());
}

TEST_F(DispatcherTest, TextsTravelAsUtf8BothWays)
{
    const QString text = QStringLiteral("宫保鸡丁 – café");
    const std::string answer
        = requeset(handler, requestText(QStringLiteral("testEcho"), QJsonArray { text }));
    EXPECT_EQ(jsonObject(answer).value("results").toArray(), (QJsonArray { text }));
    EXPECT_NE(answer.find(text.toStdString()), std::string::npos);
}

// Entries of the agent's own groups stay when another handler object is made; a test's entry made
// afterwards stays too, until a later handler object replaces the agent's own names.
TEST_F(DispatcherTest, ASecondHandlerObjectKeepsEntriesOfOtherNames)
{
    // Building another handler must not remove testEcho or testFalse, which SetUp entered after
    // the fixture's handler.
    ServiceHandler second;
    EXPECT_TRUE(OperationTable::get().contains(QStringLiteral("testEcho")));
    EXPECT_EQ(jsonObject(requeset(second, requestText(QStringLiteral("testFalse"), QJsonArray {})))
                  .value("results")
                  .toArray(),
        (QJsonArray { false }));
}

} // namespace
