/*
 * Tests JsonDocument's path-based access, where keys come either as a KeyPath list or as a count
 * followed by that many C strings, with null keys skipped. Writes create or replace intermediate
 * objects while keeping siblings, and reads return the stored value only for the matching JSON
 * type and the fallback otherwise. Further tests cover node existence, child names, subtree text,
 * reading arrays as strings, adding parsed nodes and object arrays, and removing members. Parsing
 * keeps the old root on failure and keeps byte-order marks at the start of strings, and copies of
 * a document share nothing.
 */
#include "toolbox/json_document.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using toolbox::JsonDocument;
using KeyPath = JsonDocument::KeyPath;

// Parses the document's indented text again and writes it compact, so expectations fit on one line
// with their keys in sorted order.
QByteArray compact(const JsonDocument& doc)
{
    return QJsonDocument::fromJson(doc.toString().toUtf8()).toJson(QJsonDocument::Compact);
}

// A parse failure is recorded as a test failure, but the document is still returned so the test
// can go on.
JsonDocument parsed(const char* json)
{
    JsonDocument doc;
    QString error;
    EXPECT_TRUE(doc.fromString(QString::fromUtf8(json), error)) << json;
    return doc;
}

TEST(JsonDocumentPath, CountedFormSkipsNullKeysAndCountsTheRest)
{
    JsonDocument doc = parsed(R"({"a": {"b": 5}, "b": 6})");
    const char* none = nullptr;
    EXPECT_EQ(doc.value(0, 2, "a", "b"), 5);
    // With a count of 3 and a null middle key, the path is "a" then "b", which reads 5.
    EXPECT_EQ(doc.value(0, 3, "a", none, "b"), 5);
    EXPECT_EQ(doc.value(0, 2, none, "b"), 6);
    EXPECT_EQ(doc.value(0, 1, "a", "b"), 0) << "keys past the count are not part of the path";
    EXPECT_EQ(doc.value(-1, 3, "a", "b"), -1) << "a count above the keys given names no path";
    EXPECT_EQ(doc.toString(0), doc.toString());
    // A count of 0 names the root, and writing a value to the root is refused.
    EXPECT_FALSE(doc.setValue(1, 0));
    // Null keys are skipped when writing too, so the value lands at n.m.
    EXPECT_TRUE(doc.setValue(QStringLiteral("x"), 3, "n", nullptr, "m"));
    EXPECT_EQ(doc.value(KeyPath { "n", "m" }, QString()), QStringLiteral("x"));
}

struct SetValueCase
{
    const char* before;
    const char* after;
};

void PrintTo(const SetValueCase& c, std::ostream* os)
{
    *os << c.before;
}

class SetValuePathTest : public testing::TestWithParam<SetValueCase>
{
};

TEST_P(SetValuePathTest, CreatesObjectsAndKeepsSiblings)
{
    JsonDocument doc = parsed(GetParam().before);
    EXPECT_TRUE(doc.setValue(7, KeyPath { "a", "b" }));
    EXPECT_EQ(compact(doc), QByteArray(GetParam().after));
}

// A scalar or an array at "a" is replaced by an object, and an existing object gains "b" with its
// other members kept. An object already at "a.b" is overwritten by the 7, and unrelated siblings
// such as "z" stay.
INSTANTIATE_TEST_SUITE_P(JsonDocument, SetValuePathTest,
    testing::Values(SetValueCase { R"({"a":"x"})", R"({"a":{"b":7}})" },
        SetValueCase { R"({"a":{"c":1}})", R"({"a":{"b":7,"c":1}})" },
        SetValueCase { R"({})", R"({"a":{"b":7}})" },
        SetValueCase { R"({"a":[1],"z":0})", R"({"a":{"b":7},"z":0})" },
        SetValueCase { R"({"a":{"b":{"d":1}}})", R"({"a":{"b":7}})" }));

TEST(JsonDocumentValue, StoresEachTypeAsItsJsonForm)
{
    JsonDocument doc;
    doc.setValue(1, 1, "i");
    doc.setValue(true, 1, "b");
    doc.setValue(QString::fromUtf8("\xe4\xb8\xad"), 1, "s");
    // A plain char* is read as UTF-8, so these bytes are stored as é, as the compact text below
    // shows.
    doc.setValue("\xc3\xa9", 1, "c");
    doc.setValue(QJsonArray { 1, "x" }, 1, "a");
    doc.setValue(QJsonObject { { "k", 1 } }, KeyPath { "o" });
    doc.setValue(QJsonValue(QJsonValue::Null), 1, "n");
    EXPECT_EQ(
        compact(doc), QByteArray(R"({"a":[1,"x"],"b":true,"c":"é","i":1,"n":null,"o":{"k":1},"s":"中"})"));
    EXPECT_EQ(doc.value(QJsonArray(), 1, "a"), (QJsonArray { 1, "x" }));
    EXPECT_EQ(doc.value(QJsonObject(), 1, "o"), (QJsonObject { { "k", 1 } }));
}

TEST(JsonDocumentValue, EmptyPathWritesNothingAndReadsLeaveTheTextAlone)
{
    JsonDocument doc = parsed(R"({"a": 1})");
    const QString before = doc.toString();
    EXPECT_FALSE(doc.setValue(5, KeyPath {}));
    EXPECT_EQ(doc.value(4, 1, "missing"), 4);
    // A path that goes below a number gives the fallback rather than an error.
    EXPECT_EQ(doc.value(4, 2, "a", "deeper"), 4);
    // An empty path reads nothing, so the fallback 4 comes back.
    EXPECT_EQ(doc.value(KeyPath {}, 4), 4);
    EXPECT_EQ(doc.toString(), before);
}

TEST(JsonDocumentNodes, ExistenceChildrenAndSubtreeText)
{
    const JsonDocument doc = parsed(R"({"a": null, "n": 5, "arr": [1], "o": {"z": 1, "b": {"y": 2}}})");
    // The empty path names the root, which counts as existing.
    EXPECT_TRUE(doc.nodeExist(KeyPath {}));
    // A member that holds null still exists.
    EXPECT_TRUE(doc.nodeExist(1, "a"));
    EXPECT_FALSE(doc.nodeExist(2, "n", "b"));
    EXPECT_TRUE(doc.nodeExist(3, "o", "b", "y"));
    EXPECT_FALSE(doc.nodeExist(1, "missing"));

    EXPECT_EQ(doc.childrenNames(1, "o"), (QStringList { "b", "z" }));
    EXPECT_EQ(doc.childrenNames(KeyPath {}), (QStringList { "a", "arr", "n", "o" }));
    // An array has no child names, and a missing node has none either; only objects give names,
    // and these come back sorted.
    EXPECT_TRUE(doc.childrenNames(1, "arr").isEmpty());
    EXPECT_TRUE(doc.childrenNames(1, "missing").isEmpty());

    EXPECT_EQ(doc.toString(2, "o", "b"), QStringLiteral("{\n    \"y\": 2\n}\n"));
    // The text of an array node is an empty object, not the array's content; a missing node gives
    // a null QString, unlike the "{\n}\n" of an empty object.
    EXPECT_EQ(doc.toString(1, "arr"), QStringLiteral("{\n}\n"));
    EXPECT_TRUE(doc.toString(1, "missing").isNull());
}

TEST(JsonDocumentArray, RendersScalarsAndObjectsAsTexts)
{
    const JsonDocument doc = parsed(
        R"({"mixed": [true, 2.5, "x", null, [1], {"k": 1}], "nums": [false, 3, 1234567], "s": "x", "e": []})");
    const QList<QString> fallback { QStringLiteral("fallback") };
    // Within an array, a bool reads as "1" or "0", and a number reads in a short form with six
    // significant digits (1234567 becomes "1.23457e+06"). A string reads as it is and an object as
    // its indented text, while null and nested arrays are dropped.
    EXPECT_EQ(doc.array(fallback, 1, "mixed"),
        (QList<QString> { "1", "2.5", "x", QStringLiteral("{\n    \"k\": 1\n}\n") }));
    EXPECT_EQ(doc.array(KeyPath { "nums" }, fallback), (QList<QString> { "0", "3", "1.23457e+06" }));
    // A string, a missing node or a path through a string all give the fallback, whereas an empty
    // array gives an empty list.
    EXPECT_EQ(doc.array(fallback, 1, "s"), fallback);
    EXPECT_EQ(doc.array(fallback, 1, "missing"), fallback);
    EXPECT_EQ(doc.array(fallback, 2, "s", "x"), fallback);
    EXPECT_TRUE(doc.array(fallback, 1, "e").isEmpty());
    EXPECT_EQ(doc.array(KeyPath {}, fallback), fallback);
}

TEST(JsonDocumentAdd, NodeAndObjectArray)
{
    JsonDocument doc;
    EXPECT_TRUE(doc.addNode(QStringLiteral("{\"k\": 1}"), 2, "a", "b"));
    // An array parses, but it is stored as an empty object, as the compact text below shows.
    EXPECT_TRUE(doc.addNode(QStringLiteral("[1, 2]"), 1, "arr"));
    const QString before = doc.toString();
    // Text that does not parse is refused and leaves the document unchanged.
    EXPECT_FALSE(doc.addNode(QStringLiteral("{broken"), 1, "x"));
    EXPECT_EQ(doc.toString(), before);
    EXPECT_EQ(compact(doc), QByteArray(R"({"a":{"b":{"k":1}},"arr":{}})"));

    // One item that is not JSON fails the whole call and nothing is written; an item that parses
    // but is not an object, such as "[3]", becomes an empty object.
    EXPECT_FALSE(doc.addObjArray({ "{\"a\": 1}", "nope", "{}" }, 1, "list"));
    EXPECT_FALSE(doc.nodeExist(1, "list"));
    EXPECT_TRUE(doc.addObjArray({ "{\"a\": 1}", "[3]" }, KeyPath { "list" }));
    // An empty list succeeds and writes an empty array.
    EXPECT_TRUE(doc.addObjArray({}, 1, "empty"));
    EXPECT_EQ(compact(doc), QByteArray(R"({"a":{"b":{"k":1}},"arr":{},"empty":[],"list":[{"a":1},{}]})"));
}

TEST(JsonDocumentRemove, OnlyExistingObjectMembers)
{
    JsonDocument doc = parsed(R"({"a": {"b": 1, "c": 2}, "s": "x"})");
    // Removing below a string, removing a missing member and removing the root all fail.
    EXPECT_FALSE(doc.removeNode(2, "s", "x"));
    EXPECT_FALSE(doc.removeNode(2, "a", "missing"));
    EXPECT_FALSE(doc.removeNode(KeyPath {}));
    EXPECT_TRUE(doc.removeNode(2, "a", "b"));
    EXPECT_EQ(compact(doc), QByteArray(R"({"a":{"c":2},"s":"x"})"));
    EXPECT_TRUE(doc.removeNode(1, "s"));
    EXPECT_EQ(compact(doc), QByteArray(R"({"a":{"c":2}})"));
}

TEST(JsonDocumentParse, FailuresKeepTheRootAndSuccessReplacesIt)
{
    JsonDocument doc = parsed(R"({"old": 1})");
    QString error;
    // An array, truncated text and empty text are all refused and the root stays {"old":1}; the
    // truncated text also leaves an error message.
    EXPECT_FALSE(doc.fromString(QStringLiteral("[1, 2]"), error));
    EXPECT_FALSE(doc.fromString(QStringLiteral("{\"a\": "), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(doc.fromString(QString(), error));
    EXPECT_EQ(compact(doc), QByteArray(R"({"old":1})"));
    EXPECT_TRUE(doc.fromString(QStringLiteral("{\"new\": 2}"), error));
    EXPECT_EQ(compact(doc), QByteArray(R"({"new":2})"));

    // A default document, empty text and unparsable text all give the indented empty object.
    EXPECT_EQ(JsonDocument().toString(), QStringLiteral("{\n}\n"));
    EXPECT_EQ(JsonDocument(QString()).toString(), QStringLiteral("{\n}\n"));
    EXPECT_EQ(JsonDocument(QStringLiteral("not json")).toString(), QStringLiteral("{\n}\n"));
}

// Qt's parser reads each string's UTF-8 on its own and drops a byte-order mark at its start: a stored user
// name "\ufeffX" read back as "X", and a member "\ufeffX" replaced the member "X". Every mark comes back;
// a text that opens with one is still read, and one outside a string is still no JSON.
TEST(JsonDocumentParse, AByteOrderMarkOpeningAStringIsKept)
{
    const QString mark(QChar(0xFEFF));
    const QJsonObject object { { "X", "plain" }, { mark + "X", mark + "marked" }, { "m", mark },
        { "e", QStringLiteral("\"") + mark }, { "l", QJsonArray { mark + mark + "a", "b" + mark, mark } } };
    const QByteArray written = QJsonDocument(object).toJson(QJsonDocument::Indented);
    ASSERT_TRUE(written.contains("\"\xEF\xBB\xBFX\"")) << "Qt writes the mark as it stands";
    EXPECT_EQ(JsonDocument::parse(written).object(), object);
    // A mark in front of the whole text is skipped, and the same object is still read.
    EXPECT_EQ(JsonDocument::parse(QByteArray("\xEF\xBB\xBF") + written).object(), object);
    JsonDocument doc;
    QString error;
    ASSERT_TRUE(doc.fromString(QString::fromUtf8(written), error));
    EXPECT_EQ(doc.value(KeyPath { QStringLiteral("X") }, QString()), QStringLiteral("plain"));
    EXPECT_EQ(doc.value(KeyPath { mark + QStringLiteral("X") }, QString()), mark + QStringLiteral("marked"));
    // "X" and the marked "X" stay separate members, so the number of children matches the source
    // object.
    EXPECT_EQ(doc.childrenNames({}).size(), object.size());
    EXPECT_TRUE(doc.addNode(QString::fromUtf8(written), { QStringLiteral("copy") }));
    EXPECT_EQ(doc.value(KeyPath { QStringLiteral("copy") }, QJsonObject()), object);

    // The literal is split so that the following 1 is not read as part of the \xBF escape. A mark
    // where a value belongs, after the closing brace, on its own, or after a backslash in a string
    // is each a parse error.
    for (const char* broken : { "{\"a\": \xEF\xBB\xBF"
                                "1}",
             "{\"a\": 1}\xEF\xBB\xBF", "\xEF\xBB\xBF", "{\"a\": \"\\\xEF\xBB\xBF\"}" }) {
        QJsonParseError parseError;
        EXPECT_TRUE(JsonDocument::parse(QByteArray(broken), &parseError).isNull()) << broken;
        EXPECT_NE(parseError.error, QJsonParseError::NoError) << broken;
    }
}

TEST(JsonDocumentParse, CopiesAreIndependent)
{
    JsonDocument a = parsed(R"({"k": 1})");
    // Copying a document copies its data, so the later write to b does not reach a.
    JsonDocument b = a;
    b.setValue(2, 1, "k");
    EXPECT_EQ(a.value(0, 1, "k"), 1);
    EXPECT_EQ(b.value(0, 1, "k"), 2);
}

} // namespace
