#include "storeops/print_cmd_formater.h"

#include "receipt/receipt_entry.h"

#include "toolbox/json_document.h"

#include <exception>
#include <limits>
#include <optional>

namespace storeops::print_cmd_formater {
namespace {

using toolbox::utility_enum::OrderType;

using ReceiptCall = int (*)(char**, std::size_t*, const char*, const char*, const char*);

std::optional<toolbox::JsonDocument> parsed(const QString& json)
{
    toolbox::JsonDocument document;
    QString error;
    if (!document.fromString(json, error))
        return std::nullopt;
    return document;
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

// The library normalises nothing itself: the restaurant text goes as given, the order or summary text
// in the document's own text form.
QByteArray receipt(ReceiptCall call, const QString& restaurantJson, const toolbox::JsonDocument& input,
    const toolbox::JsonDocument& settings)
{
    const QByteArray restaurant = restaurantJson.toUtf8();
    const QByteArray inputText = input.toString().toUtf8();
    const QByteArray settingsText = settings.toString().toUtf8();
    char* bytes = nullptr;
    std::size_t length = 0;
    if (call(&bytes, &length, restaurant.constData(), inputText.constData(), settingsText.constData()) != 0)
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
    const std::optional<toolbox::JsonDocument> order = parsed(orderJson);
    if (!order || !parsed(restaurantJson))
        return QByteArray();
    const std::optional<int> copies = copiesFor(type, settings);
    if (!copies)
        return QByteArray();

    toolbox::JsonDocument printSettings(QStringLiteral("{}"));
    printSettings.setValue(*copies, 1, "number_of_copies");
    printSettings.setValue(settings.isPrintBarcodeEnabled, 1, "isPrintBarcodeEnabled");
    printSettings.setValue(settings.spacingBetweenCopies, 1, "lines_between_copies");
    printSettings.setValue(settings.fontStyle, 1, "style");
    printSettings.setValue(settings.width, 1, "width");

    const ReceiptCall call = type == OrderType::Order ? receipt_format_order : receipt_format_local_order;
    return receipt(call, restaurantJson, *order, printSettings);
}

QByteArray formatSummary(const QString& restaurantJson, const QString& summaryJson,
    const toolbox::utility_structs::PrinterInfo& printer)
{
    const std::optional<toolbox::JsonDocument> summary = parsed(summaryJson);
    if (!summary || !parsed(restaurantJson))
        return QByteArray();

    toolbox::JsonDocument printSettings(QStringLiteral("{}"));
    printSettings.setValue(1, 1, "number_of_copies");
    printSettings.setValue(printer.width(), 1, "width");
    return receipt(receipt_format_summary, restaurantJson, *summary, printSettings);
}

} // namespace storeops::print_cmd_formater
