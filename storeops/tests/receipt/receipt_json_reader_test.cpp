// The receipt reader must take every text exactly as cJSON, which the library used before, took it:
// the same texts refused, the same keys, strings, numbers and nesting. Each text is read by both and
// the two readings are written out the same way and compared.
#include "receipt/json_reader.h"
#include "support/receipt_call.h"

#include <cjson/cJSON.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Written for any text a reader rejects. A text refused by both readers compares equal, and one
// refused by only one does not.
const std::string refused = "(not JSON)";

// Spells a number by the exact bits of its double plus its int reading, so readings that differ in
// the last bit or in the sign of zero still differ. For example, 0.0 gives n0/0 while -0.0 gives
// n9223372036854775808/0.
std::string numberText(double value, int asInt)
{
    // memcpy copies the bit pattern without breaking aliasing rules.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return "n" + std::to_string(bits) + "/" + std::to_string(asInt);
}

// Writes the reader's next value in the notation writeTree uses for cJSON. Every branch must
// consume its value. members and elements run the callback once per key or element, and the
// callback recurses to consume it. Scalars are consumed by their accessor or by skip.
void writeReading(receipt_json_reader& reader, std::string& out)
{
    switch (reader.next()) {
    case receipt_json_reader::kind::object:
        out += '{';
        reader.members([&](std::string_view key) {
            out.append(key).append("=");
            writeReading(reader, out);
            out += ',';
        });
        out += '}';
        break;
    case receipt_json_reader::kind::array:
        out += '[';
        reader.elements([&] {
            writeReading(reader, out);
            out += ',';
        });
        out += ']';
        break;
    case receipt_json_reader::kind::string:
        out += "s" + reader.text().value_or("?");
        break;
    case receipt_json_reader::kind::number: {
        const double value = reader.number().value_or(-1);
        // The int reading goes through receipt_saturated_int so it can be set against cJSON's
        // valueint for the same double, including numbers beyond the int range.
        out += numberText(value, receipt_saturated_int(value));
        break;
    }
    case receipt_json_reader::kind::isFalse:
        // flag() consumes the value; a true answer would write '?' and so differ from cJSON's
        // 'false'.
        out += reader.flag() ? "?" : "false";
        break;
    case receipt_json_reader::kind::isTrue:
        out += "true";
        reader.skip();
        break;
    case receipt_json_reader::kind::null:
        out += "null";
        reader.skip();
        break;
    // An invalid value writes nothing; the refusal is taken from failed() once reading stops.
    case receipt_json_reader::kind::invalid:
        reader.skip();
        break;
    }
}

std::string readingOf(const char* text)
{
    receipt_json_reader reader(text);
    std::string out;
    writeReading(reader, out);
    // Anything written before a failure is dropped, matching cJSON_Parse, which gives null rather
    // than a partial tree.
    return reader.failed() ? refused : out;
}

// Writes a cJSON tree in writeReading's notation. Children are walked in stored order, so every
// copy of a repeated key appears in order.
void writeTree(const cJSON* item, std::string& out)
{
    if (cJSON_IsObject(item) || cJSON_IsArray(item)) {
        out += cJSON_IsObject(item) ? '{' : '[';
        for (const cJSON* child = item->child; child != nullptr; child = child->next) {
            if (cJSON_IsObject(item))
                out.append(child->string).append("=");
            writeTree(child, out);
            out += ',';
        }
        out += cJSON_IsObject(item) ? '}' : ']';
    } else if (cJSON_IsString(item)) {
        // cJSON strings go through receipt_strip_controls, so the reader is expected to deliver
        // strings with those characters already gone.
        out += "s" + receipt_strip_controls(item->valuestring);
    } else if (cJSON_IsNumber(item)) {
        out += numberText(item->valuedouble, item->valueint);
    } else {
        // Every remaining item type is written as false, true or null.
        out += cJSON_IsFalse(item) ? "false" : cJSON_IsTrue(item) ? "true" : "null";
    }
}

std::string treeOf(cJSON* tree)
{
    // The tree is freed on every return path; the null that cJSON_Parse gives for a refused text
    // maps to refused.
    const std::unique_ptr<cJSON, void (*)(cJSON*)> owned(tree, cJSON_Delete);
    if (!owned)
        return refused;
    std::string out;
    writeTree(owned.get(), out);
    return out;
}

std::string cjsonReadingOf(const std::string& text)
{
    return treeOf(cJSON_Parse(text.c_str()));
}

// Builds depth openers, the inner text, then depth closers. For example, nested("[", "", "]", 2)
// is "[[]]".
std::string nested(const char* open, const char* inner, const char* close, int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

// Each text sits on an edge: empty and whitespace-only input, text after the first value, byte
// order marks, broken structure, bad escapes and lone or mixed surrogates, number forms and
// extremes, and deep nesting.
TEST(ReceiptJsonReader, ReadsTrickyTextsAsCjsonDid)
{
    // The nesting pairs are one level apart, so both readers must draw any depth limit at the same
    // place. The 62- to 70-digit numbers try long number texts inside and outside an array.
    const std::vector<std::string> texts = {
        "",
        " ",
        "\x01\x02{}",
        "{}",
        "[]",
        "{ }",
        "[ ]",
        "{\"a\":1}",
        " \t\r\n{\"a\" : [1 , 2] } ",
        // text after the first value is not looked at
        "{\"a\":1} trailing",
        "[1]]",
        "truex",
        "nullnull",
        "1 2",
        "\"a\" \"b\"",
        // literals
        "null",
        "true",
        "false",
        "nul",
        "tru",
        "fals",
        "[nulll]",
        "[True]",
        "{\"a\":nan}",
        "[inf]",
        // byte order mark
        "\xEF\xBB\xBF{}",
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF"
        "1",
        "\xEF\xBB\xBF"
        "12",
        "\xEF\xBB",
        "\xEF\xBB\xBF \"a\"",
        // structure faults
        "{",
        "[",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "[1,]",
        "[,1]",
        "{,}",
        "{\"a\":1 \"b\":2}",
        "[1 2]",
        "{'a':1}",
        "{a:1}",
        "{\"a\":1]",
        "[1}",
        "{\"a\" 1}",
        "[[[]]",
        "{\"a\":{\"b\":{}}",
        "]",
        "}",
        ":",
        ",",
        // strings
        "[\"plain\"]",
        "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]",
        "[\"\\a\"]",
        "[\"\\x41\"]",
        "[\"\\u0041\\u00e9\\u4e2d\"]",
        "[\"\\u00E9\\u00e9\"]",
        "[\"\\ud83d\\ude00\"]",
        "[\"\\uD83D\\uDE00x\"]",
        "[\"\\ud83d\"]",
        "[\"\\ud83dx\"]",
        "[\"\\ud83d\\u0041\"]",
        "[\"\\ude00\"]",
        "[\"\\ud83d\\ud83d\"]",
        "[\"\\u12\"]",
        "[\"\\u123\"]",
        "[\"\\u12g4tail\"]",
        "[\"a\\u00zzb\"]",
        "[\"\\u\"]",
        "[\"\\",
        "[\"\\\"]",
        "[\"abc",
        "[\"a\tb\x01"
        "c\x7f\"]",
        "[\"\x1b@\"]",
        "[\"中文\"]",
        "[\"\\uDBFF\\uDFFF\"]",
        "[\"\\uD800\\uDC00\"]",
        "[\"\\u12\\\"ab\"]",
        "{\"k\\u0065y\":1}",
        "{\"k\\u00zzey\":1,\"k\":2}",
        "{\"\\n\":1}",
        "{\"\":1}",
        "{1:1}",
        // numbers
        "[0]",
        "[-0]",
        "[-0.0]",
        "[0.0]",
        "[1.5]",
        "[-1.5]",
        "[1e2]",
        "[1E+2]",
        "[1e-2]",
        "[12.50]",
        "[01]",
        "[00.5]",
        "[1.]",
        "[-.5]",
        "[.5]",
        "[+1]",
        "[-]",
        "[--1]",
        "[-+1]",
        "[1e]",
        "[1e+]",
        "[1e5e]",
        "[1-2]",
        "[1.5.3]",
        "[1..2]",
        "[0x10]",
        "[1e400]",
        "[-1e400]",
        "[1e-400]",
        "[4.9e-324]",
        "[2.2250738585072011e-308]",
        "[1.7976931348623157e308]",
        "[9007199254740993]",
        "[9007199254740992]",
        "[18446744073709551616]",
        "[123456789012345678901234]",
        "[0.1]",
        "[0.3]",
        "[3.00004]",
        "[2147483647]",
        "[2147483648]",
        "[-2147483648]",
        "[-2147483649]",
        "[2147483647.9]",
        "[-2147483648.5]",
        "[0e999999]",
        "[1e0000000000000002]",
        "[100000000000000000000000e-24]",
        "[0.000000000000000000000000000001]",
        "[1.00000000000000000000001]",
        "[" + std::string(70, '7') + "]",
        std::string(70, '7'),
        "[" + std::string(63, '1') + "]",
        "[" + std::string(62, '1') + "]",
        "[" + std::string(64, '1') + "]",
        "[1" + std::string(62, '0') + "e-60]",
        "[-" + std::string(62, '0') + "1]",
        "[0." + std::string(61, '0') + "1]",
        // nesting
        nested("[", "", "]", 1000),
        nested("[", "", "]", 1001),
        nested("{\"a\":", "1", "}", 1000),
        nested("{\"a\":", "1", "}", 1001),
        nested("[{\"a\":", "[]", "}]", 500),
        nested("[{\"a\":", "[]", "}]", 501),
    };
    // A failure streams the text on which the two readings split.
    for (const std::string& text : texts)
        EXPECT_EQ(readingOf(text.c_str()), cjsonReadingOf(text)) << text;
}

// \u0000 escapes were taken out of strings before cJSON saw the text, which then had no NUL at its end.
TEST(ReceiptJsonReader, DropsNulEscapesInsideStrings)
{
    struct Case
    {
        std::string text;
        std::string asCleaned;
    };
    const Case cases[] = {
        { "[\"a\\u0000b\"]", "[\"ab\"]" },
        { "{\"na\\u0000me\":\"x\"}", "{\"name\":\"x\"}" },
        { "[\"a\\\\u0000b\"]", "[\"a\\\\u0000b\"]" },
        { "[\"\\uD83D\\u0000\\uDE00\"]", "[\"\\uD83D\\uDE00\"]" },
        { "[\"\\u0000\"] \\u0000", "[\"\"] \\u0000" },
        { "[\\u0000]", "[\\u0000]" },
        { "{\"a\":\"\\u0000\",\"b\":[]", "{\"a\":\"\",\"b\":[]" },
        { "[\"x\\u0000", "[\"x" },
        { "\xEF\xBB\xBF\"\\u0000", "\xEF\xBB\xBF\"" },
    };
    // cJSON_ParseWithLength reads the cleaned text by its size, so it needs no terminating NUL.
    for (const Case& c : cases)
        EXPECT_EQ(
            readingOf(c.text.c_str()), treeOf(cJSON_ParseWithLength(c.asCleaned.data(), c.asCleaned.size())))
            << c.text;
}

TEST(ReceiptJsonReader, ReadsNumbersAsCjsonDid)
{
    // A fixed seed makes every run generate the same texts, so a failing text can be reproduced.
    std::mt19937 random(20261215);
    // Draws a value from 0 to n-1 by remainder.
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char numberCharacters[] = "0123456789+-eE.";
    for (int i = 0; i < 20000; ++i) {
        // A token starts with a minus one time in four, otherwise with a digit.
        std::string token(1, below(4) == 0 ? '-' : static_cast<char>('0' + below(10)));
        // Most tokens get fewer than 12 more characters; one in six gets up to 69, reaching the
        // long number lengths in the fixed list.
        const int length = below(6) == 0 ? below(70) : below(12);
        for (int j = 0; j < length; ++j)
            token += numberCharacters[below(15)];
        const std::string text = "[" + token + "]";
        ASSERT_EQ(readingOf(text.c_str()), cjsonReadingOf(text)) << text;
    }
    // Well-formed decimals around the limits of exact double arithmetic.
    for (int i = 0; i < 20000; ++i) {
        // Two random draws are joined and cut to 1 to 20 digits.
        std::string digits = std::to_string(random()) + std::to_string(random());
        digits.resize(static_cast<std::size_t>(1 + below(20)));
        // Half the time a dot is inserted before one of the digits, possibly the first.
        if (below(2) == 0)
            digits.insert(static_cast<std::size_t>(below(static_cast<int>(digits.size()))), ".");
        std::string text = "[" + std::string(below(3) == 0 ? "-" : "") + digits;
        // Half the time an exponent from -30 to 29 is appended.
        if (below(2) == 0)
            text += "e" + std::to_string(below(60) - 30);
        text += "]";
        ASSERT_EQ(readingOf(text.c_str()), cjsonReadingOf(text)) << text;
    }
}

// Damaged copies of an order text: whatever a damage makes of it, both readings agree.
TEST(ReceiptJsonReader, ReadsDamagedOrdersAsCjsonDid)
{
    // An order holding most value kinds: escapes, a surrogate pair, null, true, false, negative
    // zero, exponents, fractions, and an empty array among additions.
    const std::string order
        = R"({"id": "2023\u00311", "general": {"daySn": 7, "createdTime": 1.7e9, "isBooked": null,
        "remark": "少辣\n\ud83d\ude00\"引号\""}, "consignee": {"name": "王\u5148生", "phones": ["138", 139, true]},
        "detail": {"groups": [{"name": "1号袋", "type": "normal", "items": [{"name": "面", "price": 12.5,
        "quantity": -2, "additions": [{"name": "蛋", "price": 2e0, "displayQuantity": false}, []]}]}],
        "accounting": {"receipt": -0.0, "discount": 1E-2}}, "misc": {"discountGroup": {"items": [{}]}}})";
    // Damage characters: structural marks, escape and hex characters, letters from the literals,
    // number signs, whitespace and two control bytes.
    const std::string alphabet = "{}[]\":,\\/u0123456789abcdefABCDEFnlrst.eE+- \t\n\x01\x7f";
    std::mt19937 random(1215);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int i = 0; i < 5000; ++i) {
        std::string text = order;
        // One to three damages per copy; the loop stops early once an erase or cut empties the
        // text.
        for (std::size_t damages = 1 + below(3); damages > 0 && !text.empty(); --damages) {
            const std::size_t at = below(text.size());
            // Five kinds of damage: erase one to four bytes, insert one character, overwrite one,
            // cut the text at a point, or copy up to eleven bytes from elsewhere into that point.
            switch (below(5)) {
            case 0:
                text.erase(at, 1 + below(4));
                break;
            case 1:
                text.insert(at, 1, alphabet[below(alphabet.size())]);
                break;
            case 2:
                text[at] = alphabet[below(alphabet.size())];
                break;
            case 3:
                text.resize(at);
                break;
            default:
                text.insert(at, text.substr(below(text.size()), below(12)));
                break;
            }
        }
        if (text.find("\\u0000") != std::string::npos)
            continue;
        ASSERT_EQ(readingOf(text.c_str()), cjsonReadingOf(text)) << text;
    }
}

// Of a key written twice in one object the first counts, at every level of an order.
TEST(ReceiptJsonReader, FirstOfRepeatedKeysCounts)
{
    // The second name differs from the first, so taking it would change the bytes.
    const char* const restaurant = R"({"name": "青禾小馆", "name": "别的店"})";
    const char* const settings
        = R"({"width": "58mm", "style": "normal", "number_of_copies": 1, "lines_between_copies": "middle"})";
    const std::string firstOnly
        = R"({"id": "1", "general": {"daySn": 7, "createdTime": 1700000000, "remark": "a"},
        "consignee": {"name": "王先生", "phones": ["138"]}, "detail": {"groups": [{"name": "袋", "type": "normal",
        "items": [{"name": "面", "price": 12, "quantity": 1, "additions": [{"name": "蛋", "price": 2, "quantity": 1}]}]}],
        "accounting": {"receipt": 12}}, "misc": {"discountGroup": {"items": [{"name": "券", "price": -3}]}}})";
    // Every repeated key, from top-level id, general, detail and misc down to item fields and
    // additions, gets a different later value, often an empty one. Taking any later value would
    // change the receipt. A user record is added next to the consignee as well.
    const std::string repeated
        = R"({"id": "1", "id": "2", "general": {"daySn": 7, "daySn": 8, "createdTime": 1700000000,
        "remark": "a", "remark": "b"}, "general": {},
        "consignee": {"name": "王先生", "phones": ["138"], "name": "李"}, "user": {"name": "赵"},
        "detail": {"groups": [{"name": "袋", "type": "normal", "name": "包", "items": [{"name": "面", "price": 12,
        "quantity": 1, "price": 99, "additions": [{"name": "蛋", "price": 2, "quantity": 1, "name": "饭"}],
        "additions": []}], "items": []}], "groups": [], "accounting": {"receipt": 12, "receipt": 1}},
        "detail": {}, "misc": {"discountGroup": {"items": [{"name": "券", "price": -3}]}, "discountGroup": 1},
        "misc": {}})";
    // The expected receipt comes from texts holding only the first value of each key.
    const ReceiptResult expected
        = formatReceipt(ReceiptEntry::online, R"({"name": "青禾小馆"})", firstOnly.c_str(), settings);
    const ReceiptResult actual = formatReceipt(ReceiptEntry::online, restaurant, repeated.c_str(), settings);
    ASSERT_EQ(expected.code, 0);
    EXPECT_EQ(actual.code, 0);
    EXPECT_TRUE(actual.bytes == expected.bytes);
}

// Print settings are read member by member, so of a repeated key the last value stays.
TEST(ReceiptJsonReader, SettingsKeepTheLastOfRepeatedKeys)
{
    const char* const restaurant = R"({"name": "青禾小馆"})";
    const char* const order = R"({"id": "1", "general": {"daySn": 7, "createdTime": 1700000000}, "user": {},
        "detail": {"groups": [{"name": "袋", "type": "normal", "items": [{"name": "面", "price": 12,
        "quantity": 1}]}], "accounting": {"receipt": 12}}})";
    const char* const once
        = R"({"width": "80mm", "style": "small", "number_of_copies": 2, "lines_between_copies": "middle"})";
    // All four settings are given other values first, then the values of once. Equal bytes mean
    // each later value replaced the earlier one.
    const char* const repeated = R"({"width": "58mm", "style": "normal", "number_of_copies": 1,
        "lines_between_copies": "large", "width": "80mm", "style": "small", "number_of_copies": 2,
        "lines_between_copies": "middle"})";
    const ReceiptResult expected = formatReceipt(ReceiptEntry::online, restaurant, order, once);
    const ReceiptResult actual = formatReceipt(ReceiptEntry::online, restaurant, order, repeated);
    ASSERT_EQ(expected.code, 0);
    EXPECT_EQ(actual.code, 0);
    EXPECT_TRUE(actual.bytes == expected.bytes);
}

} // namespace
