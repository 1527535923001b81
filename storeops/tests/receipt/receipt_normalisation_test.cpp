/*
 * Compares the Qt layer's receipts from formatOrder and formatSummary with what the library prints
 * when the order or summary text is first rewritten through toolbox::JsonDocument. Texts the layer
 * sends as they are and texts it rewrites must therefore print alike. isDirectText is checked on
 * its own for which texts may skip the rewrite. Order and summary cases run at 58 mm and 80 mm,
 * and each names a fragment its receipt must contain, or expects no receipt. A last test sends odd
 * setting values through the layer.
 */
#include "storeops/print_cmd_formater.h"

#include "receipt/direct_text.h"
#include "receipt/receipt_entry.h"
#include "support/shanghai_time.h"

#include "toolbox/json_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using storeops::print_cmd_formater::formatOrder;
using storeops::print_cmd_formater::formatSummary;
using toolbox::utility_enum::OrderType;
using toolbox::utility_structs::PrinterInfo;
using toolbox::utility_structs::SummaryPrintSettings;

using ReceiptCall = int (*)(char**, std::size_t*, const char*, const char*, const char*);

// Restaurant text for every call; normalisedReceipt passes it on unchanged.
const QString restaurant = QStringLiteral(R"({"name": "青禾小馆"})");

// The receipt when every order and summary text goes through the JSON document and back to text
// before the library reads it: what the Qt layer must keep giving, whichever way a text takes.
QByteArray normalisedReceipt(ReceiptCall call, const QString& restaurantJson, const QString& inputJson,
    const toolbox::JsonDocument& settings)
{
    toolbox::JsonDocument input;
    toolbox::JsonDocument restaurantDocument;
    QString error;
    // A text JsonDocument cannot parse gives an empty result, matching the empty receipt expected
    // in such cases.
    if (!input.fromString(inputJson, error) || !restaurantDocument.fromString(restaurantJson, error))
        return QByteArray();
    // Only the input text is rewritten; the restaurant text goes to the library as given.
    const QByteArray restaurantText = restaurantJson.toUtf8();
    // toString writes the parsed document back out, and this form is what every order or summary
    // text must print as.
    const QByteArray inputText = input.toString().toUtf8();
    const QByteArray settingsText = settings.toString().toUtf8();
    char* bytes = nullptr;
    std::size_t length = 0;
    // Any nonzero code counts as no receipt.
    if (call(&bytes, &length, restaurantText.constData(), inputText.constData(), settingsText.constData())
        != 0)
        return QByteArray();
    // The library's bytes are copied out before receipt_free is called on them.
    QByteArray receipt(bytes, static_cast<int>(length));
    receipt_free(&bytes);
    return receipt;
}

QByteArray normalisedOrder(const QString& order, const SummaryPrintSettings& settings)
{
    toolbox::JsonDocument printSettings(QStringLiteral("{}"));
    // Settings are written under the keys the library reads, onto an empty object.
    printSettings.setValue(settings.copiesCountOfOrder, 1, "number_of_copies");
    printSettings.setValue(settings.isPrintBarcodeEnabled, 1, "isPrintBarcodeEnabled");
    printSettings.setValue(settings.spacingBetweenCopies, 1, "lines_between_copies");
    printSettings.setValue(settings.fontStyle, 1, "style");
    printSettings.setValue(settings.width, 1, "width");
    return normalisedReceipt(receipt_format_order, restaurant, order, printSettings);
}

QByteArray normalisedSummary(const QString& summary, const QString& width)
{
    toolbox::JsonDocument printSettings(QStringLiteral("{}"));
    // Summaries print one copy, and only the width is given.
    printSettings.setValue(1, 1, "number_of_copies");
    printSettings.setValue(width, 1, "width");
    return normalisedReceipt(receipt_format_summary, restaurant, summary, printSettings);
}

// An online order whose general record and first item take the given members.
QString order(const char* general, const char* item, const char* after = "")
{
    // %1 lands in general after createdTime, %2 in the first item after its quantity of 2, and %3
    // after the final brace, outside the object. With quantity 2, a price of 12.25 prints as
    // 24.50.
    return QStringLiteral(R"({"id": "202311150000123", "general": {"createdTime": 1700000000, %1},
        "user": {"name": "王先生", "phones": ["13812345678"]},
        "detail": {"groups": [{"name": "1号袋", "type": "normal", "items": [{"quantity": 2, %2},
            {"name": "加蛋", "price": 2, "quantity": 1}]}], "accounting": {"receipt": 12}}}%3)")
        .arg(QString::fromUtf8(general), QString::fromUtf8(item), QString::fromUtf8(after));
}

// A named text and the fragment its receipt must contain.
struct NormalisationCase
{
    const char* name;
    QString order;
    // What the receipt shows of the case; empty for a case that gives no receipt.
    QByteArray printed;
};

TEST(ReceiptDirectText, OnlyTextsThatReadTheSameGoAsTheyAre)
{
    // One object with count keys, k0 to k(count-1); 32 keys pass and 33 do not.
    const auto keys = [](int count) {
        std::string text = "{";
        for (int i = 0; i < count; ++i)
            text += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": 1";
        return text + "}";
    };
    // Gives depth-1 bracket pairs, which with the enclosing object make depth levels. nested(3) is
    // [[]], so {"a": [[]]} is three deep; 64 levels pass and 65 do not.
    const auto nested = [](int depth) { return std::string(depth - 1, '[') + std::string(depth - 1, ']'); };
    const std::vector<std::pair<std::string, bool>> cases = {
        { order(R"("daySn": 7)", R"("name": "面", "price": 12.25)").toStdString(), true },
        { " {\"a\" :\t[1, -2.5, 0, -0.01, true, false, null, {}, [], \"\\\" \\/ \\n\"]}\r\n", true },
        { "{}", true },
        { R"({"a": 1, "b": {"a": 2}})", true },
        { R"({"a": 1, "a": 2})", false },
        { R"({"a": 1, "\u0061": 2})", false },
        { R"({"a": "\u0041"})", false },
        { R"({"a": 1e2})", false },
        { R"({"a": 123456789012345})", true },
        { R"({"a": 1234567890123456})", false },
        { R"({"a": 1234567.89012345})", true },
        { R"({"a": -0})", false },
        { R"({"a": -0.00})", false },
        { R"({"a": 01})", false },
        { R"({"a": 1.})", false },
        { R"({"a": .5})", false },
        { R"({"a": +1})", false },
        { R"({"a": 1} x)", false },
        { R"({"a": 1}{})", false },
        { R"({"a": 1)", false },
        { R"({"a": 1,})", false },
        { R"([{"a": 1}])", false },
        { "{\"a\": \"x\ty\"}", false },
        { std::string("{\"a\": 1}\0", 9), false },
        { keys(32), true },
        { keys(33), false },
        { "{\"a\": " + nested(64) + "}", true },
        { "{\"a\": " + nested(65) + "}", false },
        // A U+FEFF that opens a key or a string stays in both.
        { "{\"\xEF\xBB\xBF"
          "a\": 1}",
            true },
        { "{\"a\": \"\xEF\xBB\xBFx\"}", true },
        { "{\"a\": [\"\xEF\xBB\xBF\"]}", true },
        { R"({"a": "\uFEFFx"})", false },
    };
    // The explicit size keeps the embedded NUL byte in the case built with it.
    for (const auto& [text, direct] : cases) {
        const QByteArray bytes(text.data(), static_cast<int>(text.size()));
        EXPECT_EQ(storeops::print_cmd_formater::isDirectText(bytes), direct) << text;
    }
}

class ReceiptNormalisation : public ShanghaiTime
{
};

TEST_F(ReceiptNormalisation, OrderTextsPrintAsTheirNormalisedForm)
{
    // A member seventy arrays deep, beyond the 64 levels isDirectText takes, so this case goes
    // through the rewrite.
    const std::string deep = R"("daySn": 7, "extra": )" + std::string(70, '[') + std::string(70, ']');
    // Here a repeated key prints its last value, unlike in the library's own reader, because the
    // document rewrite keeps only the last one. A daySn beyond the int range shows as #2147483647,
    // and texts with a number out of double range, a leading zero, a lone surrogate or text after
    // the object give no receipt.
    const std::vector<NormalisationCase> cases = {
        { "plain text", order(R"("daySn": 7)", R"("name": "面", "price": 12.25)"), "24.50" },
        { "whitespace everywhere", order(" \"daySn\" :\t7 ", "\n\"name\":\r\n\"面\" , \"price\" : 12.25 "),
            "24.50" },
        { "duplicate key: the last value counts", order(R"("daySn": 7, "daySn": 8)", R"("name": "面")"),
            "#8" },
        { "duplicate nested key", order(R"("daySn": 7)", R"("name": "旧", "name": "新")"), "新" },
        { "duplicate key written with an escape",
            order(R"("daySn": 7)", R"("name": "旧", "na\u006de": "新")"), "新" },
        { "integer beyond 2^53", order(R"("daySn": 9007199254740993)", R"("name": "面", "price": 1)"),
            "#2147483647" },
        { "integer beyond 2^64", order(R"("daySn": 123456789012345678901234)", R"("name": "面")"), "#" },
        { "seconds beyond 2^53", order(R"("daySn": 7, "createdTime": 9007199254740993)", R"("name": "面")"),
            "#7" },
        { "price with sixteen digits", order(R"("daySn": 7)", R"("name": "面", "price": 1.000000000000001)"),
            "x2" },
        { "number of seventy digits",
            order(R"("daySn": 7)",
                R"("name": "面", "price": 1234567890123456789012345678901234567890123456789012345678901234567890)"),
            "#7" },
        { "exponent", order(R"("daySn": 7)", R"("name": "面", "price": 1.225e1)"), "24.50" },
        { "negative zero integer price", order(R"("daySn": 7)", R"("name": "面", "price": -0)"), "#7" },
        { "negative zero fraction price", order(R"("daySn": 7)", R"("name": "面", "price": -0.0)"), "#7" },
        { "number out of double range", order(R"("daySn": 7)", R"("name": "面", "price": 1e400)"), "" },
        { "leading zero", order(R"("daySn": 07)", R"("name": "面")"), "" },
        { "simple escapes", order(R"("daySn": 7, "remark": "a\/b\\c\"d\n\te")", R"("name": "面")"),
            "a/b\\c\"de" },
        { "unicode escapes", order(R"("daySn": 7)", R"("name": "\u9762\u0041")"), "面A" },
        { "surrogate pair", order(R"("daySn": 7)", R"("name": "\ud83c\udf5c")"), "\xF0\x9F\x8D\x9C" },
        { "lone surrogate", order(R"("daySn": 7)", R"("name": "\ud800面")"), "" },
        { "escaped NUL", order(R"("daySn": 7)", R"("name": "面\u0000条")"), "面条" },
        { "escaped control character", order(R"("daySn": 7)", R"("name": "面\u0007条")"), "面条" },
        { "raw control character", order(R"("daySn": 7)", "\"name\": \"面\x07条\""), "面条" },
        { "text after the object", order(R"("daySn": 7)", R"("name": "面")", " x"), "" },
        { "second object after the object", order(R"("daySn": 7)", R"("name": "面")", "{}"), "" },
        { "nested seventy deep", order(deep.c_str(), R"("name": "面")"), "#7" },
        // A U+FEFF that starts a string or key stays, raw or escaped: "\uFEFFquantity" is no quantity.
        { "key starting with U+FEFF",
            order(R"("daySn": 7)", "\"name\": \"面\", \"\xEF\xBB\xBFquantity\": 3")
                .remove(QStringLiteral("\"quantity\": 2, ")),
            "面" },
        { "escaped U+FEFF starting a key",
            order(R"("daySn": 7)", R"("name": "面", "\uFEFFquantity": 3)")
                .remove(QStringLiteral("\"quantity\": 2, ")),
            "面" },
        { "name starting with U+FEFF",
            order(R"("daySn": 7)", R"("name": "面")")
                .replace(QStringLiteral("王先生"), QStringLiteral("\uFEFF王先生")),
            "王先生" },
        { "escaped U+FEFF starting a name",
            order(R"("daySn": 7)", R"("name": "面")")
                .replace(QStringLiteral("王先生"), QStringLiteral("\\uFEFF王先生")),
            "王先生" },
    };
    // Only copies and width are set; the other settings keep SummaryPrintSettings defaults.
    SummaryPrintSettings settings;
    settings.copiesCountOfOrder = 1;
    for (const NormalisationCase& c : cases) {
        // Each case runs at both widths, and the width is the only setting that changes.
        for (const char* width : { "58mm", "80mm" }) {
            settings.width = QString::fromLatin1(width);
            const QByteArray receipt = formatOrder(restaurant, c.order, OrderType::Order, settings);
            // The layer's receipt must equal, byte for byte, the one printed from the rewritten
            // text.
            EXPECT_EQ(receipt, normalisedOrder(c.order, settings)) << c.name << " " << width;
            // An empty fragment means the text must give no receipt at all.
            if (c.printed.isEmpty())
                EXPECT_TRUE(receipt.isEmpty()) << c.name;
            else
                EXPECT_TRUE(receipt.contains(c.printed)) << c.name << "\n" << receipt.toStdString();
        }
    }
}

TEST_F(ReceiptNormalisation, SummaryTextsPrintAsTheirNormalisedForm)
{
    // A summary with a time range, a digest taking %1 and one item whose accounting takes %2.
    const auto summary = [](const char* digest, const char* order) {
        return QStringLiteral(R"({"beginTime": 1699977600, "endTime": 1700063940, "digest": {%1},
            "items": [{"daySn": 1, "createdTime": 1700000000, "status": "v", "payment": "online",
            "accounting": {%2}}]})")
            .arg(QString::fromUtf8(digest), QString::fromUtf8(order));
    };
    // A repeated orderCount prints its last value, 6; a top-level array gives no receipt.
    const std::vector<NormalisationCase> cases = {
        { "plain text", summary(R"("orderCount": 5)", R"("receivable": 30.5)"), "30.50" },
        { "duplicate key", summary(R"("orderCount": 5, "orderCount": 6)", R"("receivable": 1)"),
            "订单数：6" },
        { "receivable beyond 2^53", summary(R"("orderCount": 5)", R"("receivable": 9007199254740993)"),
            "订单数：5" },
        { "escaped key", summary(R"("order\u0043ount": 5)", R"("receivable": 1)"), "订单数：5" },
        { "not an object", QStringLiteral("[1]"), "" },
    };
    // Default printer info; only its width is set for each run.
    PrinterInfo printer;
    for (const NormalisationCase& c : cases) {
        for (const char* width : { "58mm", "80mm" }) {
            printer.setWidth(QString::fromLatin1(width));
            const QByteArray receipt = formatSummary(restaurant, c.order, printer);
            EXPECT_EQ(receipt, normalisedSummary(c.order, printer.width())) << c.name << " " << width;
            if (c.printed.isEmpty())
                EXPECT_TRUE(receipt.isEmpty()) << c.name;
            else
                EXPECT_TRUE(receipt.contains(c.printed)) << c.name << "\n" << receipt.toStdString();
        }
    }
}

TEST_F(ReceiptNormalisation, SettingsTextsKeepTheirReading)
{
    // Settings texts are written by the layer itself; odd characters must reach the library as the
    // JSON document would have written them.
    const QString plainOrder = order(R"("daySn": 7)", R"("name": "面", "price": 1)");
    // Spacing and style pairs, known and unknown, some holding a quote, backslash, newline or tab
    // that JSON writing must escape.
    const std::vector<std::pair<const char*, const char*>> spacingsAndStyles = {
        { "small", "small" },
        { "large", "normal" },
        { "sm\"all", "normal" },
        { "large\\", "small" },
        { "x\ny", "normal" },
        { "middle", "nor\tmal" },
        { "small", "large" },
    };
    for (const auto& [spacing, style] : spacingsAndStyles) {
        SummaryPrintSettings settings;
        // Two copies, so the spacing between copies takes part in the output.
        settings.copiesCountOfOrder = 2;
        settings.spacingBetweenCopies = QString::fromUtf8(spacing);
        settings.fontStyle = QString::fromUtf8(style);
        // Barcodes are on only in rows whose spacing is 'small', so both barcode settings are
        // covered.
        settings.isPrintBarcodeEnabled = std::string(spacing) == "small";
        EXPECT_EQ(formatOrder(restaurant, plainOrder, OrderType::Order, settings),
            normalisedOrder(plainOrder, settings))
            << spacing << " " << style;
    }
    SummaryPrintSettings nul;
    // A style with a NUL character in its middle.
    nul.fontStyle = QStringLiteral("sma") + QChar(0) + QStringLiteral("ll");
    EXPECT_EQ(formatOrder(restaurant, plainOrder, OrderType::Order, nul), normalisedOrder(plainOrder, nul));
    // Such a style still gives a receipt, not an empty result.
    EXPECT_FALSE(formatOrder(restaurant, plainOrder, OrderType::Order, nul).isEmpty());
}

} // namespace
