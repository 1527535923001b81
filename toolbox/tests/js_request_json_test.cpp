/*
 * Tests of reading a request from the page: JSON is parsed, made into a JsDictionaryRef with
 * jsValueFromJson, and handed to JsRequestJson::fromJson. The header reads report through ok
 * whether the key is there, and argumentAt reads a member of params only when its JSON type is
 * exactly the one asked for, never converting. _argumentAt into a JsListRef turns a dictionary
 * keyed "0", "1", … into a list.
 */
#include "toolbox/js/js_request_json.h"
#include "toolbox/js/js_value_json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace toolbox;

JsDictionaryRef dictionaryOf(const char* json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    // A text that is not a JSON object fails the calling test here, instead of yielding an empty
    // dictionary quietly.
    EXPECT_TRUE(document.isObject()) << json;
    return jsValueFromJson(document.object()).GetDictionary();
}

JsRequestJson requestOf(const char* json)
{
    JsRequestJson request;
    EXPECT_TRUE(request.fromJson(dictionaryOf(json)));
    return request;
}

TEST(JsRequestJson, HeaderMembers)
{
    const JsRequestJson request
        = requestOf(R"({"kvx": "1.0.0", "id": 12, "method": "pc.print.printOrder", "params": {}})");
    bool ok = false;
    EXPECT_EQ(request.kvx(ok), QStringLiteral("1.0.0"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(request.method(ok), QStringLiteral("pc.print.printOrder"));
    EXPECT_TRUE(ok);
    // The id 12 is a number, so id() gives an empty string while ok stays true.
    EXPECT_TRUE(request.id(ok).isEmpty());
    EXPECT_TRUE(ok) << "the key is there, it just holds no string";

    const JsRequestJson bare = requestOf("{}");
    // With the key absent, the string is null rather than empty and ok is false.
    EXPECT_TRUE(bare.id(ok).isNull());
    EXPECT_FALSE(ok);
}

TEST(JsRequestJson, RequestWithoutDictionaryReportsNothing)
{
    JsRequestJson never;
    JsRequestJson nulled;
    // fromJson accepts nullptr, and every read then fails just as on a request that was never
    // filled.
    EXPECT_TRUE(nulled.fromJson(nullptr));
    for (const JsRequestJson* request : { &never, &nulled }) {
        // ok is set back to true before each read, so its false shows the read itself cleared it.
        bool ok = true;
        EXPECT_TRUE(request->kvx(ok).isNull());
        EXPECT_FALSE(ok);
        ok = true;
        EXPECT_TRUE(request->id(ok).isNull());
        EXPECT_FALSE(ok);
        ok = true;
        EXPECT_TRUE(request->method(ok).isNull());
        EXPECT_FALSE(ok);
        ok = true;
        EXPECT_EQ(request->argumentAt<int>("a", ok), 0);
        EXPECT_FALSE(ok);
    }
}

TEST(JsRequestJson, ArgumentsAreReadByExactType)
{
    const JsRequestJson request = requestOf(
        R"({"params": {"i": 2, "d": 2.5, "s": "5", "b": true, "one": 1, "o": {"k": 1}, "n": null}})");
    bool ok = false;
    EXPECT_EQ(request.argumentAt<int>("i", ok), 2);
    EXPECT_TRUE(ok);
    // No read converts: 2.5 to int, "5" to int, 2 to string, 1 to bool, null to bool and 2 to
    // double all fail and give the type's default value.
    EXPECT_EQ(request.argumentAt<int>("d", ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(request.argumentAt<int>("s", ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(request.argumentAt<int>("missing", ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(request.argumentAt<QString>("s", ok), QStringLiteral("5"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(request.argumentAt<QString>("i", ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(request.argumentAt<bool>("b", ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(request.argumentAt<bool>("one", ok));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(request.argumentAt<bool>("n", ok));
    EXPECT_FALSE(ok);
    const JsDictionaryRef object = request.argumentAt<JsDictionaryRef>("o", ok);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetInt(QStringLiteral("k")), 1);
    EXPECT_FALSE(request.argumentAt<JsDictionaryRef>("i", ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(request.argumentAt<double>("d", ok), 2.5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(request.argumentAt<double>("i", ok), 0.0);
    EXPECT_FALSE(ok) << "an int is not read as a double";
}

TEST(JsRequestJson, MissingOrIllTypedParamsFailEveryRead)
{
    // Params missing, a string or an array make every argument read fail, whatever the type.
    for (const char* json : { R"({"id": "1"})", R"({"params": "i"})", R"({"params": [1]})" }) {
        const JsRequestJson request = requestOf(json);
        bool ok = true;
        EXPECT_EQ(request.argumentAt<int>("i", ok), 0) << json;
        EXPECT_FALSE(ok) << json;
        ok = true;
        EXPECT_EQ(request.argumentAt<QString>("i", ok), QString()) << json;
        EXPECT_FALSE(ok) << json;
    }
}

TEST(JsRequestJson, ScalarDestinationKeepsItsValueOnFailure)
{
    const JsDictionaryRef params = dictionaryOf(R"({"d": 2.5})");
    int number = 42;
    // On failure the destination keeps its value, 42 here, and a null dictionary also fails.
    EXPECT_FALSE(_argumentAt(number, params, QStringLiteral("d")));
    EXPECT_EQ(number, 42);
    EXPECT_FALSE(_argumentAt(number, nullptr, QStringLiteral("d")));
}

// One list case: the JSON of the list member, whether reading it succeeds, and the size expected
// then.
struct ListCase
{
    const char* members;
    bool ok;
    int size;
};

// Names each case in gtest's output by its JSON.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.members;
}

class ListReaderTest : public testing::TestWithParam<ListCase>
{
};

TEST_P(ListReaderTest, NestedDictionaryKeyedByIndexBecomesAList)
{
    const QByteArray json = QByteArray(R"({"list": )") + GetParam().members + "}";
    JsListRef list;
    EXPECT_EQ(_argumentAt(list, dictionaryOf(json.constData()), QStringLiteral("list")), GetParam().ok);
    if (GetParam().ok) {
        ASSERT_TRUE(list);
        EXPECT_EQ(list->GetSize(), static_cast<std::size_t>(GetParam().size));
    }
}

// Keys must run from "0" with no gap and no leading zero; a null or object member refuses the
// list; an empty object is an empty list; an array or a string is refused.
INSTANTIATE_TEST_SUITE_P(JsRequestJson, ListReaderTest,
    testing::Values(ListCase { R"({"0": true, "1": 2, "2": 1.5, "3": "x"})", true, 4 },
        ListCase { R"({"1": 2})", false, 0 }, ListCase { R"({"0": null})", false, 0 },
        ListCase { R"({"0": {"k": 1}})", false, 0 }, ListCase { R"({"0": 1, "2": 3})", false, 0 },
        ListCase { R"({"00": 1})", false, 0 }, ListCase { R"({})", true, 0 },
        ListCase { R"([1, 2])", false, 0 }, ListCase { R"("0")", false, 0 }));

TEST(JsRequestJson, ListReaderKeepsTypesAndOrder)
{
    const JsDictionaryRef params = dictionaryOf(
        R"({"list": {"0": true, "1": 2, "2": 1.5, "3": "x", "4": 4, "5": 5, "6": 6, "7": 7, "8": 8, "9": 9, "10": 10}})");
    JsListRef list;
    ASSERT_TRUE(_argumentAt(list, params, QStringLiteral("list")));
    ASSERT_EQ(list->GetSize(), 11u);
    // Each member keeps its JSON type: true a bool, 2 an int, 1.5 a double.
    EXPECT_EQ(list->GetType(0), VTYPE_BOOL);
    EXPECT_EQ(list->GetType(1), VTYPE_INT);
    EXPECT_EQ(list->GetInt(1), 2);
    EXPECT_EQ(list->GetType(2), VTYPE_DOUBLE);
    EXPECT_EQ(list->GetString(3), QStringLiteral("x"));
    // Key "10" lands at index 10 after "9", so order goes by the key's number; ordered as text,
    // "10" would come right after "1".
    EXPECT_EQ(list->GetInt(10), 10);
}

} // namespace
