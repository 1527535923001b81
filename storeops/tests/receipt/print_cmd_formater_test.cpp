/*
 * Tests print_cmd_formater's formatOrder and formatSummary, which turn the app's printer settings
 * and order type into a settings JSON and call the receipt library. Most expectations compare
 * their bytes with direct(), which calls formatReceipt with that settings text written out, so a
 * mismatch means a wrong field mapping or entry choice. Further cases check that every failure
 * yields an empty QByteArray, that texts above 1 MiB of UTF-8 are refused with one logged error,
 * and how the order, summary and restaurant texts are normalised.
 */
#include "storeops/print_cmd_formater.h"

#include "support/log_entries.h"
#include "support/receipt_call.h"
#include "support/shanghai_time.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using storeops::print_cmd_formater::formatOrder;
using storeops::print_cmd_formater::formatSummary;
using toolbox::utility_enum::OrderType;
using toolbox::utility_structs::PrinterInfo;
using toolbox::utility_structs::SummaryPrintSettings;

const char* const restaurant = R"({"name": "青禾小馆"})";
const char* const order = R"({"id": "12345", "general": {"localOrderType": "dine", "daySn": 7,
    "createdTime": 1700000000, "payment": "online"}, "consignee": {"name": "王先生"}, "table": {"number": "A1"},
    "detail": {"groups": [{"name": "g", "type": "normal", "items": [{"name": "面", "price": 12, "quantity": 1}]}],
    "accounting": {"receipt": 12}}})";
const char* const summary = R"({"beginTime": 1699977600, "endTime": 1700063940, "digest": {"orderCount": 1},
    "items": [{"daySn": 1, "createdTime": 1700000000, "status": "v", "payment": "online", "accounting": {}}]})";

QByteArray bytes(const std::string& text)
{
    // The size is passed explicitly so embedded zero bytes survive; the int cast assumes receipts
    // under 2 GiB.
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

// What the library gives for the same inputs and an explicit settings text.
QByteArray direct(ReceiptEntry entry, const char* input, const std::string& settings)
{
    const ReceiptResult result = formatReceipt(entry, restaurant, input, settings.c_str());
    EXPECT_EQ(result.code, 0) << settings;
    return bytes(result.bytes);
}

// Only the three copy counts are set. The remaining defaults must equal the oneCopy settings below
// (58 mm, normal, middle, barcode on) for the order-type test to hold.
SummaryPrintSettings copies(int online, int dine, int phone)
{
    SummaryPrintSettings settings;
    settings.copiesCountOfOrder = online;
    settings.copiesCountOfDineOrder = dine;
    settings.copiesCountOfPhoneOrder = phone;
    return settings;
}

class PrintCmdFormater : public ShanghaiTime
{
};

TEST_F(PrintCmdFormater, OrderSettingsComeFromThePrinterRecord)
{
    SummaryPrintSettings settings;
    settings.width = QStringLiteral("80mm");
    settings.fontStyle = QStringLiteral("small");
    settings.spacingBetweenCopies = QStringLiteral("large");
    settings.isPrintBarcodeEnabled = false;
    settings.copiesCountOfOrder = 2;
    // fontStyle maps to "style", spacingBetweenCopies to "lines_between_copies", and
    // copiesCountOfOrder to "number_of_copies" for OrderType::Order.
    EXPECT_EQ(formatOrder(restaurant, order, OrderType::Order, settings),
        direct(ReceiptEntry::online, order,
            R"({"width": "80mm", "style": "small", "lines_between_copies": "large",
                         "isPrintBarcodeEnabled": false, "number_of_copies": 2})"));
    settings.isPrintBarcodeEnabled = true;
    // The id "12345" is all digits, so turning the barcode on adds the barcode command.
    EXPECT_TRUE(formatOrder(restaurant, order, OrderType::Order, settings).contains("\x1D\x6B\x49"));
}

TEST_F(PrintCmdFormater, OrderTypeChoosesEntryAndCopyCount)
{
    const std::string oneCopy = R"({"width": "58mm", "style": "normal", "lines_between_copies": "middle",
        "isPrintBarcodeEnabled": true, "number_of_copies": 1})";
    const QByteArray online = direct(ReceiptEntry::online, order, oneCopy);
    const QByteArray local = direct(ReceiptEntry::local, order, oneCopy);
    // The online and local entries format this order differently, so the comparisons below reveal
    // which entry was used.
    ASSERT_NE(online, local);

    const SummaryPrintSettings settings = copies(1, 2, 3);
    // Order uses the online entry with copiesCountOfOrder; DineOrder and PhoneOrder use the local
    // entry with their own counts, 2 and 3; any other value gives nothing.
    EXPECT_EQ(formatOrder(restaurant, order, OrderType::Order, settings), online);
    EXPECT_EQ(formatOrder(restaurant, order, OrderType::DineOrder, settings), local + local);
    EXPECT_EQ(formatOrder(restaurant, order, OrderType::PhoneOrder, settings), local + local + local);
    EXPECT_TRUE(formatOrder(restaurant, order, static_cast<OrderType>(3), settings).isEmpty());
}

TEST_F(PrintCmdFormater, EveryFailureIsAnEmptyReceipt)
{
    SummaryPrintSettings largeStyle;
    largeStyle.fontStyle = QStringLiteral("large");
    // Each of these fails and gives an empty receipt: a "large" style, zero copies, malformed or
    // non-object order JSON, a restaurant text that is not JSON, and an order missing required
    // fields.
    EXPECT_TRUE(formatOrder(restaurant, order, OrderType::Order, largeStyle).isEmpty());
    EXPECT_TRUE(formatOrder(restaurant, order, OrderType::Order, copies(0, 1, 1)).isEmpty());
    EXPECT_TRUE(formatOrder(restaurant, "{", OrderType::Order, copies(1, 1, 1)).isEmpty());
    EXPECT_TRUE(formatOrder(restaurant, "[1]", OrderType::Order, copies(1, 1, 1)).isEmpty());
    EXPECT_TRUE(formatOrder("name", order, OrderType::Order, copies(1, 1, 1)).isEmpty());
    EXPECT_TRUE(formatOrder(restaurant, R"({"id": "1"})", OrderType::Order, copies(1, 1, 1)).isEmpty());

    PrinterInfo printer;
    // A default PrinterInfo prints; 76 mm has no column count, so it fails, as do a malformed
    // summary and an empty restaurant text.
    EXPECT_FALSE(formatSummary(restaurant, summary, printer).isEmpty());
    printer.setWidth(QStringLiteral("76mm"));
    EXPECT_TRUE(formatSummary(restaurant, summary, printer).isEmpty());
    printer.setWidth(QStringLiteral("58mm"));
    EXPECT_TRUE(formatSummary(restaurant, "{", printer).isEmpty());
    EXPECT_TRUE(formatSummary("", summary, printer).isEmpty());
}

// A receipt grows to about 90 bytes per input byte: a text above 1 MiB of UTF-8 is refused before it is
// formatted, and the log says which text and why. One of exactly 1 MiB still prints.
TEST_F(PrintCmdFormater, TextsAboveOneMebibyteAreRefusedWithTheReasonLogged)
{
    const QString orderText = QString::fromUtf8(order);
    const QString summaryText = QString::fromUtf8(summary);
    const QString restaurantText = QString::fromUtf8(restaurant);
    // Spaces after the object that bring a text to the size in UTF-8; or a remark of characters of three
    // bytes, so that the order's count of UTF-16 units stays far below the limit.
    const auto grown = [](const QString& text, int bytes, bool asRemark) {
        // The 14 is the bytes added around the filler, `"remark": "` (11) and `", ` (3). For a
        // 300-byte text, room = 1048576 - 300 - 14 = 1048262, giving 349420 three-byte characters
        // plus 2 spaces, exactly the target size.
        if (!asRemark)
            return text + QString(bytes - text.toUtf8().size(), QLatin1Char(' '));
        const int room = bytes - text.toUtf8().size() - 14;
        const QString filler = QString(room / 3, QChar(0x9762)) + QString(room % 3, QLatin1Char(' '));
        QString withRemark = text;
        return withRemark.replace(
            QStringLiteral("\"payment\""), QStringLiteral("\"remark\": \"%1\", \"payment\"").arg(filler));
    };
    const int limit = 1024 * 1024;
    struct Case
    {
        const char* what;
        std::function<QByteArray(int)> receiptOfSize;
    };
    const Case cases[] = {
        { "order",
            [&](int bytes) {
                return formatOrder(
                    restaurant, grown(orderText, bytes, true), OrderType::Order, copies(1, 1, 1));
            } },
        { "restaurant",
            [&](int bytes) {
                return formatOrder(
                    grown(restaurantText, bytes, false), order, OrderType::Order, copies(1, 1, 1));
            } },
        { "summary",
            [&](int bytes) {
                return formatSummary(restaurant, grown(summaryText, bytes, false), PrinterInfo());
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Collects the error entries logged during this case, so each case starts with none.
        storeops_test::LogEntries log({ QStringLiteral("error") });
        // Exactly the limit prints with no error; one byte more gives nothing and exactly one
        // entry naming the text.
        EXPECT_FALSE(c.receiptOfSize(limit).isEmpty());
        EXPECT_TRUE(log.entries().isEmpty()) << log.entries().join('\n').toStdString();
        EXPECT_TRUE(c.receiptOfSize(limit + 1).isEmpty());
        ASSERT_EQ(log.entries().size(), 1);
        EXPECT_TRUE(log.entries().first().contains(
            QStringLiteral("the %1 text is larger than 1048576 bytes").arg(QLatin1String(c.what))))
            << log.entries().first().toStdString();
    }
}

TEST_F(PrintCmdFormater, SummaryPrintsOneCopyOnThePrintersWidth)
{
    PrinterInfo printer;
    printer.setWidth(QStringLiteral("80mm"));
    printer.setNumOfWaimai(3);
    printer.setNumOfDine(4);
    // The printer's per-type counts of 3 and 4 are ignored: a summary is always one copy, with
    // only the width carried over.
    EXPECT_EQ(formatSummary(restaurant, summary, printer),
        direct(ReceiptEntry::summary, summary, R"({"width": "80mm", "number_of_copies": 1})"));
}

TEST_F(PrintCmdFormater, OrderTextIsNormalisedAndRestaurantTextIsNot)
{
    // Duplicate keys tell the two apart: the library keeps a key's first value, the JSON document its
    // last, so only a normalised text prints the later one.
    const char* const twoSerials = R"({"id": "1", "general": {"daySn": 1, "createdTime": 0, "daySn": 2},
        "user": {}, "detail": {"groups": [{"name": "g", "type": "t", "items": [{"name": "n"}]}],
        "accounting": {}}})";
    const char* const twoNames = R"({"name": "第一", "name": "第二"})";
    const QByteArray receipt = formatOrder(twoNames, twoSerials, OrderType::Order, copies(1, 1, 1));
    // "#2" shows the order text was normalised, and "第一" shows the restaurant text was passed
    // through as written.
    EXPECT_TRUE(receipt.contains("#2")) << receipt.toStdString();
    EXPECT_FALSE(receipt.contains("#1"));
    EXPECT_TRUE(receipt.contains("第一"));
    EXPECT_FALSE(receipt.contains("第二"));

    PrinterInfo printer;
    const char* const twoCounts = R"({"digest": {"orderCount": 5, "orderCount": 6}, "items": []})";
    const QByteArray summaryReceipt = formatSummary(twoNames, twoCounts, printer);
    // The summary text is normalised too: of the two counts, the later 6 is printed.
    EXPECT_TRUE(summaryReceipt.contains("订单数：6"));
    EXPECT_TRUE(summaryReceipt.contains("第一"));
}

} // namespace
