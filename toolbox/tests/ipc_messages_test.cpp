/*
 * Tests of the three IPC message records: a request (id, method, parameters and an optional
 * answerBy), a response (id, success, results or error, notRun) and a publish message (topic,
 * type, parameters). Each test builds a record, compares its indented JSON text exactly, reads it
 * back with fromString or fromStdString, and checks that a text that is refused leaves the record
 * as it was. Numbers always come back as doubles, because every argument and result travels as a
 * JSON value.
 */
#include "toolbox/ipc_define/publish_msg.h"
#include "toolbox/ipc_define/request_msg.h"
#include "toolbox/ipc_define/response_msg.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using toolbox::ipc_define::PublishMsg;
using toolbox::ipc_define::RequestMsg;
using toolbox::ipc_define::ResponseMsg;

TEST(RequestMsg, TextFormAndRoundTrip)
{
    RequestMsg request(QStringLiteral("getProfile"));
    // A new request's id is a lowercase UUID in braces, and a request built without a method gets
    // a different one.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}$"))
                    .match(request.uuid())
                    .hasMatch())
        << request.uuid().toStdString();
    EXPECT_NE(request.uuid(), RequestMsg().uuid());
    EXPECT_TRUE(request.addArgument(3));
    // A text beyond ASCII, given as UTF-8 bytes, must come through the text form and the round
    // trip unchanged.
    EXPECT_TRUE(request.addArgument(QStringLiteral("\xe4\xb8\xad")));
    // Members come in key order (id, method, parameters), indented by four spaces and ending in a
    // newline, which is the shape of Qt's indented JSON writer.
    EXPECT_EQ(request.toString(),
        QStringLiteral("{\n    \"id\": \"%1\",\n    \"method\": \"getProfile\",\n"
                       "    \"parameters\": [\n        3,\n        \"\xe4\xb8\xad\"\n"
                       "    ]\n}\n")
            .arg(request.uuid()));
    // The std::string form is the UTF-8 of the QString form, so either one can be sent.
    EXPECT_EQ(request.toStdString(), request.toString().toUtf8().toStdString());

    RequestMsg back;
    ASSERT_TRUE(back.fromString(request.toString()));
    EXPECT_EQ(back.uuid(), request.uuid());
    EXPECT_EQ(back.functionName(), QStringLiteral("getProfile"));
    EXPECT_EQ(back.argumentCount(), 2);
    EXPECT_EQ(back.argumentAt(1).toString(), QStringLiteral("\xe4\xb8\xad"));
}

// When the caller gives up travels only when it is known; a value no clock reading can have counts as
// none.
TEST(RequestMsg, TheCallersDeadlineTravelsWhenKnown)
{
    RequestMsg request(QStringLiteral("printOrder"));
    // A request with no deadline set writes no answerBy member at all.
    EXPECT_FALSE(request.toString().contains(QStringLiteral("answerBy")));
    request.setAnswerBy(123456789012);
    RequestMsg back;
    ASSERT_TRUE(back.fromString(request.toString()));
    EXPECT_EQ(back.answerBy(), 123456789012);

    // A string, a negative number, a number too large for an integer and null are each accepted by
    // fromString, yet answerBy then reads 0.
    const char* const unknown[]
        = { R"("answerBy": "123")", R"("answerBy": -5)", R"("answerBy": 1e300)", R"("answerBy": null)" };
    for (const char* member : unknown) {
        SCOPED_TRACE(member);
        RequestMsg read;
        ASSERT_TRUE(read.fromString(QStringLiteral(R"({"id": "{1}", "method": "m", "parameters": [], %1})")
                                        .arg(QString::fromUtf8(member))));
        EXPECT_EQ(read.answerBy(), 0);
    }
}

TEST(RequestMsg, RejectedTextsLeaveTheRecordUnchanged)
{
    // Refused: a numeric or empty method, a missing id, a numeric id with no parameters, a
    // top-level array, cut-off JSON and an empty text.
    const char* rejected[] = {
        R"({"id": "a", "method": 5, "parameters": [1]})",
        R"({"id": "a", "method": "", "parameters": [1]})",
        R"({"method": "m", "parameters": [1]})",
        R"({"id": 1, "method": "m"})",
        R"(["id", "method"])",
        R"({"id": "a", "method": )",
        "",
    };
    for (const char* text : rejected) {
        RequestMsg request(QStringLiteral("keep"));
        request.addArgument(true);
        const QString before = request.toString();
        EXPECT_FALSE(request.fromString(QString::fromUtf8(text))) << text;
        // The text after a failed read matches the one before it, so fromString writes nothing
        // until the whole text is accepted.
        EXPECT_EQ(request.toString(), before) << text;
    }
    RequestMsg request;
    request.addArgument(1);
    // Parameters that are not an array are taken as none, and the argument added earlier is gone
    // too.
    ASSERT_TRUE(request.fromString(QStringLiteral(R"({"id": "a", "method": "m", "parameters": "x"})")));
    EXPECT_EQ(request.argumentCount(), 0);
}

TEST(RequestMsg, ArgumentsTravelAsJsonValues)
{
    RequestMsg request(QStringLiteral("m"));
    // An invalid QVariant cannot become a JSON value, so it is refused and the count stays 0.
    EXPECT_FALSE(request.addArgument(QVariant()));
    EXPECT_EQ(request.argumentCount(), 0);
    EXPECT_TRUE(request.addArgument(5));
    EXPECT_TRUE(request.addArgument(QStringList { "a", "b" }));
    EXPECT_TRUE(request.addArgument(QVariantMap { { "k", false }, { "n", 7 } }));

    RequestMsg back;
    ASSERT_TRUE(back.fromString(request.toString()));
    const QVariant five = back.argumentAt(0);
    // The int 5 returns as the double 5.0, and so does the int inside the map.
    EXPECT_EQ(five.userType(), QMetaType::Double);
    EXPECT_EQ(five.toDouble(), 5.0);
    EXPECT_EQ(back.argumentAt(1).toStringList(), (QStringList { "a", "b" }));
    EXPECT_EQ(back.argumentAt(2).toMap().value(QStringLiteral("k")), QVariant(false));
    EXPECT_EQ(back.argumentAt(2).toMap().value(QStringLiteral("n")).userType(), QMetaType::Double);
    // An index below zero or at the count gives an invalid QVariant rather than failing.
    EXPECT_FALSE(back.argumentAt(-1).isValid());
    EXPECT_FALSE(back.argumentAt(back.argumentCount()).isValid());
}

TEST(ResponseMsg, TextCarriesResultsOrErrorNeverBoth)
{
    // A successful response leaves out the error message set before it, and the null QVariant
    // result is written as JSON null.
    ResponseMsg ok(QStringLiteral("{id}"));
    ok.setErrMsg(QStringLiteral("ignored"));
    ok.addResult(true);
    ok.addResult(QVariant());
    ok.setSuccess(true);
    EXPECT_EQ(ok.toString(),
        QStringLiteral("{\n    \"id\": \"{id}\",\n    \"results\": [\n        true,\n"
                       "        null\n    ],\n    \"success\": true\n}\n"));

    // A response never set to success writes success false with its error and drops the result
    // added to it.
    ResponseMsg failed(QStringLiteral("x"));
    failed.addResult(1);
    failed.setErrMsg(QStringLiteral("Function nope not exist"));
    EXPECT_EQ(failed.toString(),
        QStringLiteral("{\n    \"error\": \"Function nope not exist\",\n    \"id\": \"x\",\n    \"success\": "
                       "false\n}\n"));
}

TEST(ResponseMsg, Parsing)
{
    ResponseMsg plain;
    ASSERT_TRUE(plain.fromString(QStringLiteral(R"({"id": "x", "success": true})")));
    EXPECT_TRUE(plain.success());
    EXPECT_EQ(plain.resultsCount(), 0);

    // On reading too, a failure drops its results even when the text carries them.
    ResponseMsg both;
    ASSERT_TRUE(
        both.fromString(QStringLiteral(R"({"id": "x", "success": false, "results": [1], "error": "e"})")));
    EXPECT_FALSE(both.success());
    EXPECT_EQ(both.resultsCount(), 0);
    EXPECT_EQ(both.errMsg(), QStringLiteral("e"));

    ResponseMsg results;
    ASSERT_TRUE(results.fromString(QStringLiteral(R"({"id": "x", "success": true, "results": [2, "t"]})")));
    EXPECT_EQ(results.resultsCount(), 2);
    EXPECT_EQ(results.resultAt(0), QVariant(2.0));
    EXPECT_FALSE(results.resultAt(2).isValid());

    // An empty text, a missing or empty id and an array are refused; success stays false and there
    // are no results.
    for (const char* text :
        { "", R"({"success": true, "results": [1]})", R"({"id": "", "success": true})", "[1]" }) {
        ResponseMsg response;
        EXPECT_FALSE(response.fromString(QString::fromUtf8(text))) << text;
        EXPECT_FALSE(response.success()) << text;
        EXPECT_EQ(response.resultsCount(), 0) << text;
    }
}

// The agent's word that it ran nothing travels with a failure only: a reply that carries results ran.
TEST(ResponseMsg, ARequestNotRunIsSaidSoBesideTheFailure)
{
    ResponseMsg notRun(QStringLiteral("{id}"));
    notRun.setErrMsg(QStringLiteral("addProfile not run"));
    notRun.setNotRun(true);
    ResponseMsg back;
    ASSERT_TRUE(back.fromString(notRun.toString()));
    EXPECT_TRUE(back.notRun());
    EXPECT_FALSE(back.success());
    EXPECT_EQ(back.errMsg(), QStringLiteral("addProfile not run"));

    // With success set, notRun is not written; on reading, a successful text's notRun is ignored,
    // and a failure without it reads false.
    ResponseMsg ran(QStringLiteral("{id}"));
    ran.setNotRun(true);
    ran.setSuccess(true);
    EXPECT_FALSE(ran.toString().contains(QStringLiteral("notRun")));
    ResponseMsg succeeded;
    ASSERT_TRUE(succeeded.fromString(
        QStringLiteral(R"({"id": "x", "success": true, "results": [], "notRun": true})")));
    EXPECT_FALSE(succeeded.notRun());
    ResponseMsg plainFailure;
    ASSERT_TRUE(plainFailure.fromString(QStringLiteral(R"({"id": "x", "success": false, "error": "e"})")));
    EXPECT_FALSE(plainFailure.notRun());
}

TEST(PublishMsg, DefaultsTextAndParsing)
{
    PublishMsg message(QStringLiteral("networkHasChanged"));
    // A publish message built with only a topic has the type "notification".
    EXPECT_EQ(message.type(), QStringLiteral("notification"));
    message.addArgument(2);
    message.addArgument(-1);
    EXPECT_FALSE(message.addArgument(QVariant()));
    // The key order parameters, topic, type comes from the writer sorting keys; the refused
    // invalid argument adds nothing.
    EXPECT_EQ(message.toString(),
        QStringLiteral("{\n    \"parameters\": [\n        2,\n        -1\n    ],\n"
                       "    \"topic\": \"networkHasChanged\",\n    \"type\": \"notification\"\n}\n"));

    PublishMsg back;
    ASSERT_TRUE(back.fromStdString(message.toStdString()));
    EXPECT_EQ(back.topic(), QStringLiteral("networkHasChanged"));
    // The -1 comes back as -1.0, as every number does.
    EXPECT_EQ(back.argumentAt(1), QVariant(-1.0));
    EXPECT_EQ(back.argumentCount(), 2);

    PublishMsg untyped;
    ASSERT_TRUE(untyped.fromString(QStringLiteral(R"({"topic": "closeApp"})")));
    // A text without a type is accepted and gives an empty type, not the default.
    EXPECT_EQ(untyped.type(), QString());

    PublishMsg kept(QStringLiteral("t"), QStringLiteral("custom"));
    // Each refused text leaves both the topic and the custom type as they were.
    for (const char* text : { R"({"type": "x"})", R"({"topic": 3})", "{", "" }) {
        EXPECT_FALSE(kept.fromString(QString::fromUtf8(text))) << text;
        EXPECT_EQ(kept.topic(), QStringLiteral("t"));
        EXPECT_EQ(kept.type(), QStringLiteral("custom"));
    }
    // fromStdString reads its bytes as UTF-8.
    EXPECT_TRUE(kept.fromStdString(std::string("{\"topic\": \"\xe4\xb8\xad\"}")));
    EXPECT_EQ(kept.topic(), QString::fromUtf8("\xe4\xb8\xad"));
}

} // namespace
