#include "storeops/print_cmd_formater.h"

#include "receipt/direct_text.h"
#include "receipt/receipt_entry.h"

#include "toolbox/json_document.h"
#include "toolbox/log/normal_log.h"
#include "toolbox/receipt_text_limit.h"

#include <exception>
#include <limits>
#include <optional>

namespace storeops::print_cmd_formater {
namespace {

using toolbox::utility_enum::OrderType;

using ReceiptCall = int (*)(char**, std::size_t*, const char*, const char*, const char*);

const QString kLogSource = QStringLiteral("src/print_cmd_formater");

static_assert(receipt_max_text_bytes == toolbox::maxReceiptTextBytes, "the main program refuses what we do");

// The text's UTF-8, when the library takes a text that long; else nothing, and the log says why. No
// UTF-16 unit is less than one byte, so a text too long in units is refused before it is converted.
std::optional<QByteArray> boundedText(const QString& json, const char* what)
{
    if (static_cast<std::size_t>(json.size()) <= receipt_max_text_bytes) {
        QByteArray text = json.toUtf8();
        if (static_cast<std::size_t>(text.size()) <= receipt_max_text_bytes)
            return text;
    }
    toolbox::log::NormalLog(QStringLiteral("error"), kLogSource, __LINE__)
        << QStringLiteral("the %1 text is larger than %2 bytes: no receipt is made of it")
               .arg(QLatin1String(what), QString::number(receipt_max_text_bytes));
    return std::nullopt;
}

enum class Form { normalised, asGiven };

// The text the library gets: the caller's own when it reads the same as the JSON document's normalised
// form or when `form` asks for it as given, else that normalised form; none when the text is too large
// or the JSON document refuses it.
std::optional<QByteArray> libraryText(const QString& json, const char* what, Form form)
{
    std::optional<QByteArray> text = boundedText(json, what);
    if (!text || isDirectText(*text))
        return text;
    toolbox::JsonDocument document;
    QString error;
    if (!document.fromString(json, error))
        return std::nullopt;
    return form == Form::asGiven ? text : document.toString().toUtf8();
}

std::optional<int> copiesFor(OrderType type, const toolbox::utility_structs::SummaryPrintSettings& settings)
{
    switch (type) {
    case OrderType::Order:
        return settings.copiesCountOfOrder;
    case OrderType::DineOrder:
        return settings.copiesCountOfDineOrder;
    case OrderType::PhoneOrder:
        return settings.copiesCountOfPhoneOrder;
    }
    return std::nullopt;
}

// A JSON string the library decodes back to the text's UTF-8, as the JSON document would write it.
void appendJsonString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char byte : text.toUtf8()) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += byte;
        } else if (code < 0x20) {
            out += "\\u00";
            out += hex[code >> 4];
            out += hex[code & 0x0F];
        } else {
            out += byte;
        }
    }
    out += '"';
}

// The print-settings text with its keys in the order the JSON document writes them (sorted): the
// library reads settings members in text order.
QByteArray orderSettingsText(int copies, const toolbox::utility_structs::SummaryPrintSettings& settings)
{
    QByteArray text = "{\"isPrintBarcodeEnabled\": ";
    text += settings.isPrintBarcodeEnabled ? "true" : "false";
    text += ", \"lines_between_copies\": ";
    appendJsonString(text, settings.spacingBetweenCopies);
    text += ", \"number_of_copies\": ";
    text += QByteArray::number(copies);
    text += ", \"style\": ";
    appendJsonString(text, settings.fontStyle);
    text += ", \"width\": ";
    appendJsonString(text, settings.width);
    text += '}';
    return text;
}

QByteArray summarySettingsText(const QString& width)
{
    QByteArray text = "{\"number_of_copies\": 1, \"width\": ";
    appendJsonString(text, width);
    text += '}';
    return text;
}

// The restaurant text goes as given.
QByteArray receipt(
    ReceiptCall call, const QByteArray& restaurant, const QByteArray& input, const QByteArray& settings)
{
    char* bytes = nullptr;
    std::size_t length = 0;
    if (call(&bytes, &length, restaurant.constData(), input.constData(), settings.constData()) != 0)
        return QByteArray();
    QByteArray result;
    if (length <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        try {
            result = QByteArray(bytes, static_cast<int>(length));
        } catch (const std::exception&) {
            result.clear();
        }
    }
    receipt_free(&bytes);
    return result;
}

} // namespace

QByteArray formatOrder(const QString& restaurantJson, const QString& orderJson, OrderType type,
    const toolbox::utility_structs::SummaryPrintSettings& settings)
{
    const std::optional<QByteArray> order = libraryText(orderJson, "order", Form::normalised);
    const std::optional<QByteArray> restaurant = libraryText(restaurantJson, "restaurant", Form::asGiven);
    if (!order || !restaurant)
        return QByteArray();
    const std::optional<int> copies = copiesFor(type, settings);
    if (!copies)
        return QByteArray();

    const ReceiptCall call = type == OrderType::Order ? receipt_format_order : receipt_format_local_order;
    return receipt(call, *restaurant, *order, orderSettingsText(*copies, settings));
}

QByteArray formatSummary(const QString& restaurantJson, const QString& summaryJson,
    const toolbox::utility_structs::PrinterInfo& printer)
{
    const std::optional<QByteArray> summary = libraryText(summaryJson, "summary", Form::normalised);
    const std::optional<QByteArray> restaurant = libraryText(restaurantJson, "restaurant", Form::asGiven);
    if (!summary || !restaurant)
        return QByteArray();
    return receipt(receipt_format_summary, *restaurant, *summary, summarySettingsText(printer.width()));
}

} // namespace storeops::print_cmd_formater
