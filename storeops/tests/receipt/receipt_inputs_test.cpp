/*
 * Checks how formatReceipt answers bad and borderline restaurant, order, summary and settings
 * texts for each ReceiptEntry. It covers which result code each fault gives, how copy counts above
 * maxPrintCopies are refused with no bytes, and how texts above receipt_max_text_bytes are
 * refused. It also covers how a few input values shape the printed bytes. A handful of valid JSON
 * texts is shared by all tests, and each case swaps one of them for a damaged or edge variant. The
 * layout tests go through ReceiptInputsLayout helpers that record a failure unless the code is 0.
 */
#include "support/receipt_call.h"
#include "support/receipt_dump.h"
#include "support/shanghai_time.h"

#include "receipt/receipt_entry.h"

#include <toolbox/utility_structs/print_copies.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Restaurant text with only a name, which the table shows is the one member a restaurant needs.
const char* const restaurant = R"({"name": "青禾小馆"})";
// Order settings with all four members. The table shows that width, style and lines_between_copies
// are each required, while number_of_copies may be left out.
const char* const settings58
    = R"({"width": "58mm", "style": "normal", "number_of_copies": 1, "lines_between_copies": "middle"})";
// Complete online order: id, general record, consignee with a phone, one normal group with one
// priced item, and accounting. With settings58 it gives code 0, so each settings row changes only
// the settings against it.
const char* const onlineOrder = R"({"id": "12345", "general": {"daySn": 7, "createdTime": 1700000000},
    "consignee": {"name": "王先生", "phones": ["13812345678"]},
    "detail": {"groups": [{"name": "1号袋", "type": "normal", "items": [{"name": "面", "price": 12, "quantity": 1}]}],
               "accounting": {"receipt": 12}}})";
// Local order marked as a phone order, with no customer record and empty accounting; this is still
// accepted.
const char* const phoneOrder
    = R"({"id": "1", "general": {"localOrderType": "phone", "daySn": 2, "createdTime": 0},
    "detail": {"groups": [{"name": "g", "type": "normal", "items": [{"name": "面", "price": 1, "quantity": 1}]}],
               "accounting": {}}})";
// Summary with an empty digest and one item. The table shows that the digest and each item's
// status must be present.
const char* const summary = R"({"digest": {}, "items": [
    {"daySn": 1, "status": "valid", "payment": "cash", "accounting": {}}]})";

// One table row: entry point, the three texts (any may be null), the expected result code and a
// name streamed into the failure message.
struct CodeCase
{
    const char* name;
    ReceiptEntry entry;
    const char* restaurant;
    const char* input;
    const char* settings;
    int code;
};

// Each row changes one thing from a passing call, so its code pins that fault. Missing or wrongly
// shaped parts give -2. Unparsable restaurant, order, settings and summary texts give -31, -32,
// -33 and -34. A bad width gives -331 and a bad style gives -332.
TEST(ReceiptInputs, FailuresHaveTheirCodes)
{
    // Rows also fix the order of checks. 'restaurant not JSON' breaks all three texts yet gives
    // -31, and 'order not JSON' breaks the settings too yet gives -32, so the restaurant is judged
    // before the order and the order before the settings. Width and style are judged in key order:
    // the same two bad values give -331 or -332 depending on which key is written first. A bad
    // width wins over an order that is just '{}'. Summaries check no style: 'x' passes.
    const CodeCase cases[] = {
        { "valid online order", ReceiptEntry::online, restaurant, onlineOrder, settings58, 0 },
        { "missing restaurant", ReceiptEntry::online, nullptr, onlineOrder, settings58, -2 },
        { "missing settings", ReceiptEntry::local, restaurant, phoneOrder, nullptr, -2 },
        { "missing summary", ReceiptEntry::summary, restaurant, nullptr, R"({"width": "58mm"})", -2 },
        { "restaurant not JSON", ReceiptEntry::online, "{name", "{", "{", -31 },
        { "order not JSON", ReceiptEntry::online, restaurant, "{\"id\": }", "{", -32 },
        { "settings not JSON", ReceiptEntry::local, restaurant, phoneOrder, "", -33 },
        { "summary not JSON", ReceiptEntry::summary, restaurant, "[1,", "{", -34 },
        { "summary settings not JSON", ReceiptEntry::summary, restaurant, summary, "nope", -33 },
        { "bad width", ReceiptEntry::online, restaurant, onlineOrder,
            R"({"width": "76mm", "style": "normal", "lines_between_copies": "middle"})", -331 },
        { "width not a text", ReceiptEntry::online, restaurant, onlineOrder,
            R"({"width": 58, "style": "normal", "lines_between_copies": "middle"})", -331 },
        { "bad style", ReceiptEntry::online, restaurant, onlineOrder,
            R"({"width": "58mm", "style": "large", "lines_between_copies": "middle"})", -332 },
        { "bad width written first", ReceiptEntry::online, restaurant, onlineOrder,
            R"({"width": "1mm", "style": "large", "lines_between_copies": "middle"})", -331 },
        { "bad style written first", ReceiptEntry::online, restaurant, onlineOrder,
            R"({"style": "large", "width": "1mm", "lines_between_copies": "middle"})", -332 },
        { "bad width before a missing order part", ReceiptEntry::online, restaurant, "{}",
            R"({"width": "1mm"})", -331 },
        { "summary bad width", ReceiptEntry::summary, restaurant, summary, R"({"width": "80", "style": "x"})",
            -331 },
        { "summary ignores style", ReceiptEntry::summary, restaurant, summary,
            R"({"width": "80mm", "style": "x"})", 0 },
        { "missing spacing", ReceiptEntry::online, restaurant, onlineOrder,
            R"({"width": "58mm", "style": "small"})", -2 },
        { "unknown spacing", ReceiptEntry::online, restaurant, onlineOrder,
            R"({"width": "58mm", "style": "small", "lines_between_copies": "huge"})", 0 },
        { "restaurant without name", ReceiptEntry::online, R"({"title": "x"})", onlineOrder, settings58, -2 },
        { "restaurant not an object", ReceiptEntry::online, R"(["name"])", onlineOrder, settings58, -2 },
        { "online order without consignee or user", ReceiptEntry::online, restaurant,
            R"({"id": "1", "general": {}, "detail": {"groups": [{"name": "g", "type": "t", "items": [{"name": "n"}]}],
              "accounting": {}}})",
            settings58, -2 },
        { "online order with user", ReceiptEntry::online, restaurant,
            R"({"id": "1", "general": {}, "user": {}, "detail": {"groups": [{"name": "g", "type": "t",
              "items": [{"name": "n"}]}], "accounting": {}}})",
            settings58, 0 },
        { "order without id", ReceiptEntry::online, restaurant,
            R"({"general": {}, "user": {}, "detail": {"groups": [{"name": "g", "type": "t",
              "items": [{"name": "n"}]}], "accounting": {}}})",
            settings58, -2 },
        { "order without accounting", ReceiptEntry::online, restaurant,
            R"({"id": "1", "general": {}, "user": {}, "detail": {"groups": [{"name": "g", "type": "t",
              "items": [{"name": "n"}]}]}})",
            settings58, -2 },
        { "first item without name", ReceiptEntry::online, restaurant,
            R"({"id": "1", "general": {}, "user": {}, "detail": {"groups": [{"name": "g", "type": "t",
              "items": [{"price": 1}, {"name": "n"}]}], "accounting": {}}})",
            settings58, -2 },
        { "only a discount group", ReceiptEntry::online, restaurant,
            R"({"id": "1", "general": {}, "user": {}, "detail": {"groups": [{"name": "g", "type": "discount",
              "items": [{"name": "n"}]}], "accounting": {}}})",
            settings58, -2 },
        { "local order without its type", ReceiptEntry::local, restaurant,
            R"({"id": "1", "general": {}, "detail": {"groups": [{"name": "g", "type": "t",
              "items": [{"name": "n"}]}], "accounting": {}}})",
            settings58, -2 },
        { "phone order without customer", ReceiptEntry::local, restaurant, phoneOrder, settings58, 0 },
        { "summary order without status", ReceiptEntry::summary, restaurant,
            R"({"digest": {}, "items": [{"status": "valid", "payment": "cash", "accounting": {}},
              {"payment": "cash", "accounting": {}}]})",
            R"({"width": "58mm"})", -2 },
        { "summary without digest", ReceiptEntry::summary, restaurant, R"({"items": []})",
            R"({"width": "58mm"})", -2 },
        { "summary without width", ReceiptEntry::summary, restaurant, summary, R"({"number_of_copies": 1})",
            -2 },
    };
    for (const CodeCase& c : cases)
        EXPECT_EQ(formatReceipt(c.entry, c.restaurant, c.input, c.settings).code, c.code) << c.name;
}

// For each entry point, counts one above the limit, a million and the largest int must all give
// -333 with empty bytes, while 1 and exactly the limit succeed.
TEST(ReceiptInputs, CopyCountsPastTheLimitAreRefusedUnlaidOut)
{
    // The largest accepted count and the smallest refused one, as decimal text appended to the
    // open settings objects below.
    const std::string atLimit = std::to_string(toolbox::utility_structs::maxPrintCopies);
    const std::string over = std::to_string(toolbox::utility_structs::maxPrintCopies + 1);
    const std::string orderSettings
        = R"({"width": "58mm", "style": "normal", "lines_between_copies": "middle", "number_of_copies": )";
    // Summary settings need only width and copies, so their prefix has no style or spacing.
    const std::string summarySettings = R"({"width": "58mm", "number_of_copies": )";
    struct Case
    {
        ReceiptEntry entry;
        const char* input;
        std::string settings;
    };
    // The same checks run over an online order, a phone order and a summary, each with the
    // settings shape its entry needs.
    for (const Case& c : { Case { ReceiptEntry::online, onlineOrder, orderSettings },
             Case { ReceiptEntry::local, phoneOrder, orderSettings },
             Case { ReceiptEntry::summary, summary, summarySettings } }) {
        for (const std::string& count : { over, std::string("1000000"), std::string("2147483647") }) {
            // The c_str pointer is used only during the call, and the temporary string lives until
            // the end of the full expression.
            const ReceiptResult refused
                = formatReceipt(c.entry, restaurant, c.input, (c.settings + count + "}").c_str());
            EXPECT_EQ(refused.code, -333) << c.settings << count;
            // A refused count gives no bytes at all, not a shortened receipt.
            EXPECT_TRUE(refused.bytes.empty());
        }
        const ReceiptResult one = formatReceipt(c.entry, restaurant, c.input, (c.settings + "1}").c_str());
        const ReceiptResult most
            = formatReceipt(c.entry, restaurant, c.input, (c.settings + atLimit + "}").c_str());
        ASSERT_EQ(one.code, 0) << c.settings;
        ASSERT_EQ(most.code, 0) << c.settings;
        // The receipt at the limit is exactly the limit times the one-copy size. If the limit were
        // 50 and one copy 400 bytes, the receipt must be 20000 bytes.
        EXPECT_EQ(most.bytes.size(), one.bytes.size() * toolbox::utility_structs::maxPrintCopies)
            << c.settings;
    }
}

// With 50 copies a receipt is about 90 bytes per input byte: a text above 1 MiB is refused as bad input
// before anything is read; one just at the limit (spaces after the object) still prints.
TEST(ReceiptInputs, TextsAboveOneMebibyteAreRefusedUnread)
{
    // Pads the text with trailing spaces up to size bytes, so the JSON stays valid and only its
    // length grows. The sizes used here are far longer than any of the texts.
    const auto padded = [](const char* text, std::size_t size) {
        std::string padding(text);
        padding.resize(size, ' ');
        return padding;
    };
    const std::string summarySettings = R"({"width": "58mm", "number_of_copies": 1})";
    struct Case
    {
        const char* name;
        ReceiptEntry entry;
        const char* input;
        const char* settings;
    };
    const Case cases[] = {
        { "online order", ReceiptEntry::online, onlineOrder, settings58 },
        { "phone order", ReceiptEntry::local, phoneOrder, settings58 },
        { "summary", ReceiptEntry::summary, summary, summarySettings.c_str() },
    };
    for (const Case& c : cases) {
        // Exactly receipt_max_text_bytes must still print, while one byte more gives -2. Trailing
        // whitespace counts toward the bound.
        for (const std::size_t size : { receipt_max_text_bytes, receipt_max_text_bytes + 1 }) {
            const int expected = size > receipt_max_text_bytes ? -2 : 0;
            const std::string input = padded(c.input, size);
            // Restaurant, order and settings are each padded in turn while the other two stay
            // short, so the bound is shown for every text on its own.
            const std::string restaurantText = padded(restaurant, size);
            EXPECT_EQ(formatReceipt(c.entry, restaurant, input.c_str(), c.settings).code, expected)
                << c.name << " " << size;
            EXPECT_EQ(formatReceipt(c.entry, restaurantText.c_str(), c.input, c.settings).code, expected)
                << c.name << " restaurant " << size;
            EXPECT_EQ(
                formatReceipt(c.entry, restaurant, c.input, padded(c.settings, size).c_str()).code, expected)
                << c.name << " settings " << size;
        }
    }
}

// Helpers for tests that look at the printed bytes, not only the code.
class ReceiptInputsLayout : public ShanghaiTime
{
protected:
    // A code other than 0 records a failure but still returns the bytes, so the caller's own
    // checks run and report too.
    static std::string online(const std::string& order, const char* settings = settings58)
    {
        const ReceiptResult result = formatReceipt(ReceiptEntry::online, restaurant, order.c_str(), settings);
        EXPECT_EQ(result.code, 0) << order;
        return result.bytes;
    }

    // General always has daySn, createdTime and bookedTime. The argument is pasted after
    // bookedTime inside that record, so it must be empty or start with a comma. The consignee is
    // an empty object.
    static std::string withGeneral(const std::string& general)
    {
        return R"({"id": "12345", "general": {"daySn": 7, "createdTime": 1700000000, "bookedTime": 1700003100)"
            + general + R"(}, "consignee": {}, "detail": {"groups": [{"name": "g", "type": "normal",
            "items": [{"name": "面", "price": 12, "quantity": 1}]}], "accounting": {"receipt": 12}}})";
    }
};

// The booking line prints whenever isBooked is present with any value but false, even null, 0, an
// empty string or an empty array. Only false, or no member at all, leaves it out.
TEST_F(ReceiptInputsLayout, AnyBookedValueButFalseBooks)
{
    const std::string booking = "预订07:05送达";
    for (const char* booked : { R"(, "isBooked": true)", R"(, "isBooked": null)", R"(, "isBooked": 0)",
             R"(, "isBooked": "")", R"(, "isBooked": [])" })
        EXPECT_NE(online(withGeneral(booked)).find(booking), std::string::npos) << booked;
    for (const char* notBooked : { R"(, "isBooked": false)", "" })
        EXPECT_EQ(online(withGeneral(notBooked)).find(booking), std::string::npos) << notBooked;
}

// Control characters in printed strings, raw or escaped, are removed, so the dirty order must give
// exactly the bytes of the clean one.
TEST_F(ReceiptInputsLayout, ControlCharactersInTextsAreDropped)
{
    const std::string dirty = R"({"id": "123\u001b45", "general": {"daySn": 7, "createdTime": 1700000000,
        "payment": "onl)"
                              "\x1D"
                              R"(ine", "remark": "少\u0000辣\u007f\u001bp\u0000\u0019\n"},
        "consignee": {"name": "王)"
                              "\x1B"
                              R"(先生", "address": "路\u001d1号", "phones": ["138\u00001234\t5678"]},
        "detail": {"groups": [{"name": "1号\u001d袋", "type": "normal",
        "items": [{"name": "面\u0000条", "price": 12, "quantity": 1}]}], "accounting": {"receipt": 12}}})";
    const std::string clean = R"({"id": "12345", "general": {"daySn": 7, "createdTime": 1700000000,
        "payment": "online", "remark": "少辣p"},
        "consignee": {"name": "王先生", "address": "路1号", "phones": ["13812345678"]},
        "detail": {"groups": [{"name": "1号袋", "type": "normal",
        "items": [{"name": "面条", "price": 12, "quantity": 1}]}], "accounting": {"receipt": 12}}})";
    // Barcode printing is switched on, so both receipts are compared with that option in effect.
    const char* const barcodeSettings = R"({"width": "58mm", "style": "normal", "number_of_copies": 1,
        "lines_between_copies": "middle", "isPrintBarcodeEnabled": true})";
    const std::string expected = online(clean, barcodeSettings);
    const std::string actual = online(dirty, barcodeSettings);
    EXPECT_TRUE(actual == expected) << receiptMismatch(expected, actual);
    // An escaped ESC followed by '@' in the restaurant name must not leave the byte pair ESC '@'
    // anywhere in the output.
    const ReceiptResult restaurantWithEscape = formatReceipt(
        ReceiptEntry::online, "{\"name\": \"青禾\\u001b@小馆\"}", clean.c_str(), barcodeSettings);
    EXPECT_EQ(restaurantWithEscape.bytes.find("\x1B@"), std::string::npos);
}

TEST_F(ReceiptInputsLayout, EscapedBackslashBeforeZerosIsText)
{
    const std::string bytes = online(withGeneral(R"(, "remark": "a\\u0000b")"));
    EXPECT_NE(bytes.find("a\\u0000b"), std::string::npos);
}

} // namespace
