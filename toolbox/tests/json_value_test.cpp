/*
 * Tests that JsonDocument's typed reads and the free toolbox::value converters return the stored
 * value only when its JSON type matches the type of the fallback, and give the fallback otherwise.
 * Each parameter case puts a text in as the member "v" and lists what an int read, a bool read and
 * a string read should each give.
 */
#include "toolbox/json_document.h"

#include <gtest/gtest.h>

namespace {

using toolbox::JsonDocument;

// Each text is the member "v" of a document. -99, kFallbackBool and "fb" stand for the fallback.
constexpr int kFallbackBool = -1;

// asBool is 1 or 0 for an expected value, or kFallbackBool when the fallback should come back.
struct TypedReadCase
{
    const char* json;
    int asInt;
    int asBool;
    const char* asString;
};

void PrintTo(const TypedReadCase& c, std::ostream* os)
{
    *os << c.json;
}

class TypedReadTest : public testing::TestWithParam<TypedReadCase>
{
};

TEST_P(TypedReadTest, ReadsOnlyTheExactJsonType)
{
    const TypedReadCase& c = GetParam();
    // The text is spliced in unparsed, so a case can be any JSON value, including arrays and
    // objects.
    const JsonDocument doc(QStringLiteral("{\"v\": %1}").arg(QString::fromUtf8(c.json)));
    EXPECT_EQ(doc.value(-99, 1, "v"), c.asInt);
    for (const bool fallback : { false, true })
        EXPECT_EQ(doc.value({ "v" }, fallback), c.asBool == kFallbackBool ? fallback : c.asBool == 1);
    EXPECT_EQ(doc.value(QStringLiteral("fb"), 1, "v"), QString::fromUtf8(c.asString));
}

// A number with a fraction or outside the int range (3.5, 3e10, -2147483649) gives no int, 1 and 0
// are not bools, and a quoted "3" reads only as a string.
INSTANTIATE_TEST_SUITE_P(JsonValue, TypedReadTest,
    testing::Values(TypedReadCase { "7", 7, kFallbackBool, "fb" },
        TypedReadCase { "-3", -3, kFallbackBool, "fb" }, TypedReadCase { "3.5", -99, kFallbackBool, "fb" },
        TypedReadCase { "\"3\"", -99, kFallbackBool, "3" }, TypedReadCase { "true", -99, 1, "fb" },
        TypedReadCase { "false", -99, 0, "fb" }, TypedReadCase { "1", 1, kFallbackBool, "fb" },
        TypedReadCase { "0", 0, kFallbackBool, "fb" }, TypedReadCase { "null", -99, kFallbackBool, "fb" },
        TypedReadCase { "3e10", -99, kFallbackBool, "fb" },
        TypedReadCase { "2147483647", 2147483647, kFallbackBool, "fb" },
        TypedReadCase { "-2147483649", -99, kFallbackBool, "fb" },
        TypedReadCase { "[1]", -99, kFallbackBool, "fb" },
        TypedReadCase { "{\"a\": 1}", -99, kFallbackBool, "fb" }));

TEST(JsonValue, FreeConvertersKeepTheirType)
{
    // An int JSON value reads as a double, but a string holding a number does not.
    EXPECT_EQ(toolbox::value(QJsonValue(2), 0.5), 2.0);
    EXPECT_EQ(toolbox::value(QJsonValue(QStringLiteral("2")), 0.5), 0.5);
    EXPECT_EQ(toolbox::value(QJsonValue(QJsonArray { 1 }), QJsonArray()), QJsonArray { 1 });
    // An object is not an array, so the array fallback comes back.
    EXPECT_TRUE(toolbox::value(QJsonValue(QJsonObject()), QJsonArray { 9 }) == QJsonArray { 9 });
    EXPECT_TRUE(toolbox::value(QJsonValue(3), QJsonObject()).isEmpty());
    // With a QJsonValue fallback the stored null comes back rather than the 5.
    EXPECT_TRUE(toolbox::value(QJsonValue(QJsonValue::Null), QJsonValue(5)).isNull());
}

} // namespace
