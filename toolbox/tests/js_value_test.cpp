/*
 * Tests for JsValue, JsListValue and JsDictionaryValue. Numbers read from Qt JSON are typed as int
 * or double, and getters of the wrong type give empty values. Lists pad with nulls when set past
 * their end, and dictionaries store copies of the containers handed to them while their getters
 * share the stored one. A container moved into a value is kept as it is unless another handle
 * still reaches it, in which case a copy is stored so that no container ends up holding itself.
 */
#include "toolbox/js/js_dictionary_value.h"
#include "toolbox/js/js_list_value.h"
#include "toolbox/js/js_value_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace toolbox;

// Wraps the text in brackets so that a scalar such as "2" or "null", which QJsonDocument::fromJson
// does not accept on its own, parses as the single element of an array.
JsValue fromJsonText(const char* text)
{
    return jsValueFromJson(QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0));
}

// One input number and the JsValue type it is expected to convert to.
struct NumberCase
{
    double number;
    JsValueType type;
};

void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.number;
}

class JsNumberTest : public testing::TestWithParam<NumberCase>
{
};

TEST_P(JsNumberTest, WholeInt32NumbersAreIntsAllOthersDoubles)
{
    const JsValue value = jsValueFromJson(QJsonValue(GetParam().number));
    EXPECT_EQ(value.GetType(), GetParam().type);
    EXPECT_EQ(value.GetDouble(), GetParam().number);
    // GetInt gives 0 for a value stored as a double, so only the int cases compare against the
    // truncated number.
    EXPECT_EQ(value.GetInt(), GetParam().type == VTYPE_INT ? static_cast<int>(GetParam().number) : 0);
}

// -2147483648 is the smallest int and fits, so it stays an int; 2147483648 is one past the largest
// int, so it stays a double, as do 2.5 and 1e300.
INSTANTIATE_TEST_SUITE_P(JsValue, JsNumberTest,
    testing::Values(NumberCase { 2, VTYPE_INT }, NumberCase { 2.5, VTYPE_DOUBLE },
        NumberCase { -2147483648.0, VTYPE_INT }, NumberCase { 2147483648.0, VTYPE_DOUBLE },
        NumberCase { 1e300, VTYPE_DOUBLE }));

TEST(JsValue, WrongTypeGettersGiveEmptyValues)
{
    const JsValue text = fromJsonText("\"5\"");
    EXPECT_EQ(text.GetType(), VTYPE_STRING);
    EXPECT_EQ(text.GetInt(), 0);
    EXPECT_EQ(text.GetDouble(), 0.0);
    EXPECT_FALSE(text.GetBool());
    EXPECT_FALSE(text.GetDictionary());
    EXPECT_FALSE(text.GetList());
    // A bool asked for its string gives a null QString, not its text.
    EXPECT_EQ(fromJsonText("true").GetString(), QString());
    EXPECT_EQ(fromJsonText("null").GetType(), VTYPE_NULL);
    EXPECT_EQ(fromJsonText("2").GetType(), VTYPE_INT);
    EXPECT_EQ(fromJsonText("2.5").GetType(), VTYPE_DOUBLE);
    // A default-constructed JsValue is INVALID, which is a different type from a JSON null.
    EXPECT_EQ(JsValue().GetType(), VTYPE_INVALID);
}

TEST(JsValue, ContainersFromJson)
{
    const JsValue value = fromJsonText(R"({"b": [1, "x", null], "a": {"k": true}})");
    ASSERT_EQ(value.GetType(), VTYPE_DICTIONARY);
    const JsDictionaryRef dictionary = value.GetDictionary();
    // The keys come back sorted, "a" before "b", not in the order the text gave them.
    EXPECT_EQ(dictionary->GetKeys(), (QStringList { "a", "b" }));
    EXPECT_TRUE(dictionary->GetDictionary(QStringLiteral("a"))->GetBool(QStringLiteral("k")));
    const JsListRef list = dictionary->GetList(QStringLiteral("b"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetSize(), 3u);
    EXPECT_EQ(list->GetType(0), VTYPE_INT);
    EXPECT_EQ(list->GetString(1), QStringLiteral("x"));
    EXPECT_EQ(list->GetType(2), VTYPE_NULL);
    // Index 3 is one past the three elements; both it and a missing key read as INVALID rather
    // than NULL.
    EXPECT_EQ(list->GetType(3), VTYPE_INVALID);
    EXPECT_EQ(dictionary->GetType(QStringLiteral("missing")), VTYPE_INVALID);
}

TEST(JsListValue, SettingPastTheEndPadsWithNulls)
{
    const JsListRef list = JsListValue::Create();
    // Setting index 2 of an empty list grows it to size 3 and fills indexes 0 and 1 with nulls.
    EXPECT_TRUE(list->SetInt(2, 7));
    EXPECT_EQ(list->GetSize(), 3u);
    EXPECT_EQ(list->GetType(0), VTYPE_NULL);
    EXPECT_EQ(list->GetType(1), VTYPE_NULL);
    EXPECT_EQ(list->GetInt(2), 7);
    // An invalid value or a null container is refused even past the end, and the size stays at 3.
    EXPECT_FALSE(list->SetValue(5, JsValue()));
    EXPECT_FALSE(list->SetDictionary(5, nullptr));
    EXPECT_EQ(list->GetSize(), 3u);
    EXPECT_TRUE(list->Remove(0));
    // After index 0 is removed two elements remain, so index 2 is out of range and the 7 has moved
    // to index 1.
    EXPECT_FALSE(list->Remove(2));
    EXPECT_EQ(list->GetInt(1), 7);
    list->SetSize(1);
    EXPECT_EQ(list->GetSize(), 1u);
}

TEST(JsDictionaryValue, SetStoresACopyGetSharesTheStoredContainer)
{
    const JsDictionaryRef outer = JsDictionaryValue::Create();
    const JsDictionaryRef inner = JsDictionaryValue::Create();
    inner->SetString(QStringLiteral("k"), QStringLiteral("before"));
    // SetDictionary stores a copy, so the later change to inner does not show through outer.
    ASSERT_TRUE(outer->SetDictionary(QStringLiteral("inner"), inner));
    inner->SetString(QStringLiteral("k"), QStringLiteral("after"));
    EXPECT_EQ(outer->GetDictionary(QStringLiteral("inner"))->GetString(QStringLiteral("k")),
        QStringLiteral("before"));

    // GetDictionary hands back the stored container itself, so writes through it persist in outer.
    outer->GetDictionary(QStringLiteral("inner"))->SetInt(QStringLiteral("n"), 1);
    EXPECT_EQ(outer->GetDictionary(QStringLiteral("inner"))->GetInt(QStringLiteral("n")), 1);

    // Storing outer under its own key stores a copy of outer as it then was, holding only "inner",
    // so the stored dictionary has size 1.
    ASSERT_TRUE(outer->SetDictionary(QStringLiteral("self"), outer));
    EXPECT_EQ(outer->GetDictionary(QStringLiteral("self"))->GetSize(), 1u) << "a copy, never a cycle";

    // Copy is deep: changing the nested dictionary in the copy leaves the one in outer at 1.
    const JsDictionaryRef copy = outer->Copy();
    copy->GetDictionary(QStringLiteral("inner"))->SetInt(QStringLiteral("n"), 2);
    EXPECT_EQ(outer->GetDictionary(QStringLiteral("inner"))->GetInt(QStringLiteral("n")), 1);
    EXPECT_TRUE(outer->Remove(QStringLiteral("self")));
    EXPECT_FALSE(outer->Remove(QStringLiteral("self")));
    // A null list is refused and no key is created for it.
    EXPECT_FALSE(outer->SetList(QStringLiteral("x"), nullptr));
    EXPECT_FALSE(outer->HasKey(QStringLiteral("x")));
}

// Building a nested value moves each container into its parent; only a container that code outside can
// still reach is copied, so that moving never makes a container hold itself.
TEST(JsListValue, HandedOverContainersMoveInUnlessReachableFromOutside)
{
    JsListRef only = JsListValue::Create();
    // A raw pointer is kept so that identity can be checked after the handle itself has been moved
    // away.
    const JsListValue* moved = only.get();
    JsValue value;
    ASSERT_TRUE(value.SetList(std::move(only)));
    EXPECT_EQ(value.GetList().get(), moved) << "the only handle moves in";
    const JsListRef parent = JsListValue::Create();
    ASSERT_TRUE(parent->SetValue(0, std::move(value)));
    EXPECT_EQ(parent->GetList(0).get(), moved);

    JsListRef kept = JsListValue::Create();
    // A second handle keeps the list reachable from outside, so SetList must store a copy rather
    // than the list itself.
    const JsListRef other = kept;
    JsValue shared;
    ASSERT_TRUE(shared.SetList(std::move(kept)));
    EXPECT_NE(shared.GetList().get(), other.get()) << "a handle still held elsewhere: a copy";

    // A child handed out of the outer list, then the outer list handed to that child: a copy, not a cycle.
    JsListRef outer = JsListValue::Create();
    ASSERT_TRUE(outer->SetList(0, JsListValue::Create()));
    const JsListRef child = outer->GetList(0);
    JsValue wrapped;
    ASSERT_TRUE(wrapped.SetList(std::move(outer)));
    // The list stored in child holds at index 0 an empty list that is not child itself, so child
    // never reaches itself through what it stores.
    ASSERT_TRUE(child->SetValue(0, std::move(wrapped)));
    const JsListRef stored = child->GetList(0);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->GetList(0).get(), child.get());
    EXPECT_EQ(stored->GetList(0)->GetSize(), 0u);
}

} // namespace
