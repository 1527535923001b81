/*
 * Checks the readers of request arguments against requests built from JSON arrays: each test
 * builds one request through the helper, then compares what a reader returns at each argument
 * index with a table of expected values. A profile id needs exactly one argument, either an
 * integer or a string of digits. On failure the strict integer reader answers false and leaves
 * zero, and the lenient one returns zero for the same cases.
 */
#include "thrift_handler/request_arguments.h"

#include <toolbox/utility_structs/window_info.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ThriftHandler;
using toolbox::ipc_define::RequestMsg;

namespace {

// Serializes a full request with a fixed id and method and parses it back through fromString, so
// each reader sees what a received request would hold; a failed parse fails the calling test.
RequestMsg request(const QJsonArray& parameters)
{
    RequestMsg msg;
    const QString text = QString::fromUtf8(QJsonDocument(
        QJsonObject { { "id", "{r}" }, { "method", "m" },
            { "parameters", parameters } }).toJson());
    EXPECT_TRUE(msg.fromString(text));
    return msg;
}

TEST(RequestArgumentsTest, ProfileIdNeedsExactlyOneIntegerArgument)
{
    const struct
    {
        QJsonArray parameters;
        int expected;
    } cases[] = {
        { QJsonArray {}, -1 },
        { QJsonArray { 1, 2 }, -1 },
        { QJsonArray { "x" }, -1 },
        { QJsonArray { QJsonValue::Null }, -1 },
        { QJsonArray { true }, -1 },
        { QJsonArray { 7.5 }, -1 },
        { QJsonArray { "7x" }, -1 },
        { QJsonArray { 1e12 }, -1 },
        { QJsonArray { QJsonArray { 7 } }, -1 },
        { QJsonArray { 7 }, 7 },
        { QJsonArray { "7" }, 7 },
        { QJsonArray { 0 }, 0 },
    };
    // -1 marks a refused argument list and 0 is a valid id; 1e12, beyond int range, is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.parameters).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(profileIdArgument(request(c.parameters)), c.expected);
    }
}

TEST(RequestArgumentsTest, IntegersStrictAndLenient)
{
    const RequestMsg msg = request(QJsonArray { 5, "12", "x", 2.5, QJsonValue::Null });
    // Index 9 lies past the five arguments and reads like a wrongly typed one: false and 0.
    const struct
    {
        int index;
        bool ok;
        int value;
    } cases[] = { { 0, true, 5 }, { 1, true, 12 }, { 2, false, 0 }, { 3, false, 0 }, { 4, false, 0 },
        { 9, false, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        int value = -99;
        EXPECT_EQ(intArgument(msg, c.index, value), c.ok);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(lenientIntArgument(msg, c.index), c.value);
    }
}

TEST(RequestArgumentsTest, TextsAndRecords)
{
    const RequestMsg msg
        = request(QJsonArray { "abc", 7, QStringLiteral(R"({"x":12,"maximize":true})"), "garbage" });
    EXPECT_EQ(textArgument(msg, 0), QStringLiteral("abc"));
    EXPECT_EQ(textArgument(msg, 1), QStringLiteral("7"));
    // A number reads as its text, and an index past the arguments reads as an empty string.
    EXPECT_EQ(textArgument(msg, 5), QString());

    const auto window = recordArgument<toolbox::utility_structs::WindowInfo>(msg, 2);
    EXPECT_EQ(window.x, 12);
    EXPECT_TRUE(window.maximize);
    // "garbage" is no JSON object, so the record keeps the default WindowInfo values.
    const auto fallback = recordArgument<toolbox::utility_structs::WindowInfo>(msg, 3);
    EXPECT_EQ(fallback.width, toolbox::utility_structs::WindowInfo().width);
    EXPECT_FALSE(fallback.maximize);

    // The request carries four arguments: a count of 4 holds and a count of 2 does not.
    EXPECT_TRUE(hasArgumentCount(msg, 4));
    EXPECT_FALSE(hasArgumentCount(msg, 2));
}

} // namespace
