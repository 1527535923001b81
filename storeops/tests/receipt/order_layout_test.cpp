/*
 * Tests the bytes of an online order receipt from formatReceipt, along with the barcode and phone
 * helpers it uses. order() builds a minimal one-item order around a given item name, and
 * formatted() runs it with a settings JSON on the ShanghaiTime fixture and requires a zero result
 * code. Checks cover the header, line breaking at the 32 columns of 58 mm paper, which lines the
 * small style enlarges, copies and the trailing cut, barcode packing and its limits, and phone
 * grouping.
 */
#include "receipt/barcode.h"
#include "receipt/phone_format.h"
#include "support/receipt_call.h"
#include "support/shanghai_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The item name is spliced into the JSON unescaped, so it must not contain quotes or backslashes;
// the item costs 3 with quantity 1 and the day serial is 7.
std::string order(const std::string& itemName)
{
    return R"({"id": "7", "general": {"daySn": 7, "createdTime": 1700000000}, "user": {},
        "detail": {"groups": [{"name": "g", "type": "normal", "items": [{"name": ")"
        + itemName + R"(", "price": 3, "quantity": 1}]}], "accounting": {"receipt": 3}}})";
}

// Always uses the online entry and a restaurant named "r"; a nonzero code fails the test but the
// bytes are still returned.
std::string formatted(const std::string& order, const char* settings)
{
    const ReceiptResult result
        = formatReceipt(ReceiptEntry::online, R"({"name": "r"})", order.c_str(), settings);
    EXPECT_EQ(result.code, 0);
    return result.bytes;
}

const char* const normal58
    = R"({"width": "58mm", "style": "normal", "number_of_copies": 1, "lines_between_copies": "middle"})";

class OrderLayout : public ShanghaiTime
{
};

TEST_F(OrderLayout, HeaderOfDaySerialSevenOn58mm)
{
    const std::string title = "青禾桌订单";
    // Byte runs are built with explicit lengths because they contain zero bytes, which would end a
    // plain C string.
    const std::string header = std::string(8, '*') + " " + std::string("\x1B\x21\x00\x1D\x21\x11", 6) + "#7"
        + std::string("\x1D\x21\x00\x1B\x21\x00\x1B\x21\x00\x1D\x21\x00", 12) + title
        + std::string("\x1D\x21\x00\x1B\x21\x00", 6) + " " + std::string(8, '*') + "\n";
    EXPECT_EQ(formatted(order("面"), normal58).substr(0, header.size()), header);
}

TEST_F(OrderLayout, ItemNamesOfTwentyColumnsKeepOneLineOn58mm)
{
    // Ten double-column characters fill 20 columns; 20 + 2 spaces + "x1 " + 6 spaces + "3" = 32,
    // the 58 mm width, so name, quantity and price share one line.
    const std::string twenty = "宫保鸡丁宫保鸡丁宫保";
    const std::string oneLine = twenty + std::string(2, ' ') + "x1 " + std::string(6, ' ') + "3";
    EXPECT_NE(formatted(order(twenty), normal58).find(oneLine), std::string::npos);

    // At 21 columns the name line is padded with 11 spaces to 32, and quantity and price move to
    // their own line: 22 + 3 + 6 + 1 = 32.
    const std::string twentyOne = twenty + "1";
    const std::string bytes = formatted(order(twentyOne), normal58);
    const std::string styleOff("\x1D\x21\x00\x1B\x21\x00", 6);
    EXPECT_NE(bytes.find(twentyOne + styleOff + std::string(11, ' ') + "\n"), std::string::npos);
    EXPECT_NE(bytes.find(std::string(22, ' ') + "x1 " + std::string(6, ' ') + "3" + styleOff + "\n"),
        std::string::npos);
}

TEST_F(OrderLayout, SmallStyleEnlargesOnlyTheContact)
{
    const std::string withContact
        = R"({"id": "7", "general": {"daySn": 7, "createdTime": 1700000000, "remark": "r"},
        "user": {"name": "n", "address": "a", "phones": ["1"]},
        "detail": {"groups": [{"name": "g", "type": "normal", "items": [{"name": "x", "price": 3, "quantity": 1}]}],
        "accounting": {"receipt": 3}}})";
    const std::string bytes
        = formatted(withContact, R"({"width": "80mm", "style": "small", "number_of_copies": 1,
        "lines_between_copies": "middle"})");
    // Exactly three doubleSize runs may appear; the two other runs searched for are what the
    // renderer writes for styles 4 and 8, and neither may appear at all.
    const std::string doubleSize("\x1D\x21\x11", 3);
    std::size_t count = 0;
    // Restarting one byte past each match also counts overlapping occurrences.
    for (std::size_t at = bytes.find(doubleSize); at != std::string::npos;
         at = bytes.find(doubleSize, at + 1))
        ++count;
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(bytes.find(std::string("\x1D\x21\x01", 3)), std::string::npos);
    EXPECT_EQ(bytes.find(std::string("\x1B\x21\x08", 3)), std::string::npos);
}

TEST_F(OrderLayout, CopiesRepeatTheWholeReceipt)
{
    const std::string one = formatted(order("面"), normal58);
    const std::string two
        = formatted(order("面"), R"({"width": "58mm", "style": "normal", "number_of_copies": 2,
        "lines_between_copies": "middle"})");
    // Two copies are exactly two single receipts back to back, with nothing extra between them at
    // "middle" spacing.
    EXPECT_EQ(two, one + one);
    // Each copy ends with five line feeds, then a left line whose text is the three cut bytes;
    // measured as three columns they leave 32 - 3 = 29 spaces of padding.
    const std::string cutAndFeed = std::string(5, '\n')
        + std::string("\x1B\x61\x00\x1B\x21\x00\x1D\x21\x00", 9) + "\x1D\x56\x31"
        + std::string("\x1D\x21\x00\x1B\x21\x00", 6) + std::string(29, ' ') + "\n";
    EXPECT_EQ(one.substr(one.size() - cutAndFeed.size()), cutAndFeed);
    // A negative copy count still returns code 0, but with no bytes.
    EXPECT_EQ(formatted(order("面"), R"({"width": "58mm", "style": "normal", "number_of_copies": -1,
        "lines_between_copies": "middle"})"),
        "");
}

struct BarcodeCase
{
    std::string id;
    // The bytes expected between the fixed command prefix and the id, or nullopt when the id must
    // be refused.
    std::optional<std::string> values;
};

TEST(OrderBarcode, PacksDigitPairsInCodeSetC)
{
    // The prefix every barcode starts with; the id's own text follows the packed values.
    const std::string command("\x1D\x68\x60\x1D\x77\x02\x1D\x6B\x49", 9);
    // Odd lengths lead with a lone digit: "12345" packs as 1, 23, 45 (0x01, 0x17, 0x2D), and the
    // length byte counts "{C" plus the values, 2 + 3 = 5. 506 digits give 2 + 253 = 255, the
    // largest a byte holds; 507 digits would need 256 and are refused, as are non-digits, a sign
    // and the empty id.
    const BarcodeCase cases[] = {
        { "12345", std::string("\x05{C\x01\x17\x2D", 6) },
        { "1234", std::string("\x04{C\x0C\x22", 5) },
        { "7", std::string("\x03{C\x07", 4) },
        { "00", std::string("\x03{C\x00", 4) },
        { "12A45", std::nullopt },
        { "", std::nullopt },
        { "-1", std::nullopt },
        { std::string(507, '9'), std::nullopt },
    };
    for (const BarcodeCase& c : cases) {
        const std::optional<std::string> bytes = receipt_barcode_bytes(c.id);
        ASSERT_EQ(bytes.has_value(), c.values.has_value()) << c.id;
        if (bytes) {
            EXPECT_EQ(*bytes, command + *c.values + c.id) << c.id;
        }
    }
    const std::optional<std::string> longest = receipt_barcode_bytes(std::string(506, '9'));
    ASSERT_TRUE(longest);
    // Index 9 is the length byte, right after the nine-byte command.
    EXPECT_EQ(static_cast<unsigned char>((*longest)[9]), 255);
}

TEST_F(OrderLayout, IdsThatCannotBeBarcodesPrintNoBarcode)
{
    const char* const withBarcode = R"({"width": "58mm", "style": "normal", "number_of_copies": 1,
        "lines_between_copies": "middle", "isPrintBarcodeEnabled": true})";
    const auto withId = [](const std::string& id) {
        std::string text = order("面");
        // Only the quoted "7" is the id; the day serial 7 is unquoted, so it is left alone.
        return text.replace(text.find(R"("7")"), 3, "\"" + id + "\"");
    };
    EXPECT_NE(formatted(withId("12345"), withBarcode).find("\x1D\x6B"), std::string::npos);
    // An id that cannot be a barcode prints exactly what the same order prints without the barcode
    // setting.
    EXPECT_EQ(formatted(withId("12A45"), withBarcode), formatted(withId("12A45"), normal58));
    EXPECT_EQ(formatted(withId(std::string(507, '1')), withBarcode),
        formatted(withId(std::string(507, '1')), normal58));
}

struct PhoneCase
{
    receipt_text phone;
    receipt_text printed;
};

TEST(OrderPhone, GroupsDigitsWithDashes)
{
    // Eleven digits starting with 1 group 3-4-4, twelve starting with 0 group 4-4-4, and a "+86"
    // prefix is split off and kept. Input that fits no rule, including existing dashes, is kept or
    // regrouped as each row shows, and empty and absent both give absent.
    const PhoneCase cases[] = {
        { std::string("13812345678"), std::string("138-1234-5678") },
        { std::string("051212345678"), std::string("0512-1234-5678") },
        { std::string("02112345678"), std::string("021-1234-5678") },
        { std::string("+8613812345678"), std::string("+86-13812345678") },
        { std::string("12345"), std::string("12345") },
        { std::string("138-1234567"), std::string("138-123-4567") },
        { std::string("0512123"), std::string("0512-123") },
        { std::string("012345"), std::string("012345") },
        { std::string("+86"), std::string("+86") },
        { std::string("+86-138"), std::string("+86-138") },
        { std::string(""), std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const PhoneCase& c : cases)
        EXPECT_EQ(receipt_format_phone(c.phone), c.printed) << c.phone.value_or("(absent)");
}

} // namespace
