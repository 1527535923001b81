/*
 * Tests of the JSON sent to the page: JsResponseJson always carries id, kvx and type
 * "invoke.response", with result and error set so that the last of them decides and the other is
 * null; MessageJson builds a notice whose id is a new uppercase UUID each time it is built.
 */
#include "toolbox/js/js_response_json.h"
#include "toolbox/js/message_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace toolbox;

// A text that does not parse gives an empty object, so the lookups below return undefined and the
// comparisons fail.
QJsonObject objectOf(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

TEST(JsResponseJson, FreshReplyHasOnlyItsHeader)
{
    const JsResponseJson reply(QStringLiteral("1.0.0"), QStringLiteral("42"));
    EXPECT_EQ(reply.toString(),
        QStringLiteral("{\n    \"id\": \"42\",\n    \"kvx\": \"1.0.0\",\n"
                       "    \"type\": \"invoke.response\"\n}\n"));
}

TEST(JsResponseJson, LastOfResultAndErrorDecides)
{
    JsResponseJson reply(QStringLiteral("1.0.0"), QStringLiteral("1"));
    reply.setResult(true);
    // Setting a result writes error as JSON null beside it.
    EXPECT_EQ(objectOf(reply.toString()).value("error"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(objectOf(reply.toString()).value("result"), QJsonValue(true));

    // Setting an error turns result into null and writes the error as an object of code, message
    // and type.
    reply.setError(
        QStringLiteral("FATAL"), QStringLiteral("UNKOWN_METHOD"), QStringLiteral("no such method"));
    EXPECT_EQ(reply.toString(),
        QStringLiteral("{\n    \"error\": {\n        \"code\": \"UNKOWN_METHOD\",\n"
                       "        \"message\": \"no such method\",\n"
                       "        \"type\": \"FATAL\"\n    },\n    \"id\": \"1\",\n"
                       "    \"kvx\": \"1.0.0\",\n    \"result\": null,\n"
                       "    \"type\": \"invoke.response\"\n}\n"));

    reply.setResult(QJsonArray { 1, 2 });
    EXPECT_EQ(objectOf(reply.toString()).value("error"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(objectOf(reply.toString()).value("result"), (QJsonArray { 1, 2 }));
}

TEST(JsResponseJson, KeyedResultsCollectInOneObject)
{
    JsResponseJson reply(QStringLiteral("1.0.0"), QStringLiteral("1"));
    reply.setResult("text");
    // A keyed result after a plain one gathers keys into one object and replaces the earlier text;
    // a plain object set afterwards replaces the whole.
    reply.setResult(QStringLiteral("a"), QStringLiteral("x"));
    reply.setResult(QStringLiteral("b"), true);
    EXPECT_EQ(objectOf(reply.toString()).value("result"), (QJsonObject { { "a", "x" }, { "b", true } }));
    reply.setResult(QJsonValue(QJsonObject { { "k", 1 } }));
    EXPECT_EQ(objectOf(reply.toString()).value("result"), (QJsonObject { { "k", 1 } }));
}

TEST(MessageJson, EveryNoticeGetsAFreshUpperCaseId)
{
    const MessageJson first(QStringLiteral("pc.print.printersHasChanged"));
    const MessageJson second(QStringLiteral("pc.print.printersHasChanged"));
    const QString firstId = first.value(QString(), 1, "id");
    const QString secondId = second.value(QString(), 1, "id");
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"));
    EXPECT_TRUE(form.match(firstId).hasMatch()) << firstId.toStdString();
    EXPECT_TRUE(form.match(secondId).hasMatch()) << secondId.toStdString();
    // Two notices built with the same name still get different ids.
    EXPECT_NE(firstId, secondId);
    // Given only a name, a notice carries kvx "1.0.0" and type "message".
    EXPECT_EQ(first.toString(),
        QStringLiteral("{\n    \"id\": \"%1\",\n    \"kvx\": \"1.0.0\",\n"
                       "    \"name\": \"pc.print.printersHasChanged\",\n"
                       "    \"type\": \"message\"\n}\n")
            .arg(firstId));
}

} // namespace
