/*
 * Reads a summary receipt's three JSON texts into a receipt_summary_document, each with its own
 * receipt_json_reader, in the order restaurant, summary, settings. The nested readers walk object
 * members and dispatch each key through a key table whose enum values match the positions of the
 * key names, so an enum and its array must change together. Reading stops at the first text that
 * is not JSON. Only when all three texts have parsed is the document checked for the members its
 * layout dereferences.
 */
#include "receipt/summary_parser.h"

#include "receipt/json_reader.h"
#include "receipt/print_settings_parser.h"
#include "receipt/restaurant_parser.h"

#include <algorithm>

namespace {

constexpr int incomplete = -2;
constexpr int restaurantNotJson = -31;
constexpr int settingsNotJson = -33;
constexpr int summaryNotJson = -34;

enum DigestKey {
    digestOrders,
    digestValid,
    digestInvalid,
    digestReceivable,
    digestDiscount,
    digestReceipt,
    digestCash,
    digestOnline
};
const std::array<std::string_view, 8> digestKeys { "orderCount", "validOrderCount", "invalidOrderCount",
    "receivable", "discount", "receipt", "cashReceipt", "onlineReceipt" };

enum OrderKey { orderId, orderDaySerial, orderCreated, orderStatus, orderPayment, orderAccounting };
const std::array<std::string_view, 6> orderKeys { "orderId", "daySn", "createdTime", "status", "payment",
    "accounting" };

enum SummaryKey { summaryBegin, summaryEnd, summaryDigest, summaryItems };
const std::array<std::string_view, 4> summaryKeys { "beginTime", "endTime", "digest", "items" };

receipt_digest readDigest(receipt_json_reader& reader)
{
    receipt_digest digest;
    receipt_json_keys keys(digestKeys);
    reader.members([&](std::string_view key) {
        switch (keys.first(key)) {
        case digestOrders:
            digest.orderCount = reader.integer();
            break;
        case digestValid:
            digest.validOrderCount = reader.integer();
            break;
        case digestInvalid:
            digest.invalidOrderCount = reader.integer();
            break;
        case digestReceivable:
            digest.receivable = reader.amount();
            break;
        case digestDiscount:
            digest.discount = reader.amount();
            break;
        case digestReceipt:
            digest.receipt = reader.amount();
            break;
        case digestCash:
            digest.cashReceipt = reader.amount();
            break;
        case digestOnline:
            digest.onlineReceipt = reader.amount();
            break;
        }
    });
    return digest;
}

receipt_summary_order readSummaryOrder(receipt_json_reader& reader)
{
    receipt_summary_order order;
    receipt_json_keys keys(orderKeys);
    reader.members([&](std::string_view key) {
        switch (keys.first(key)) {
        case orderId:
            order.orderId = reader.text();
            break;
        case orderDaySerial:
            order.daySerial = reader.integer();
            break;
        case orderCreated:
            order.createdTime = reader.time();
            break;
        case orderStatus:
            order.status = reader.text();
            break;
        case orderPayment:
            order.payment = reader.text();
            break;
        case orderAccounting:
            order.accounting = receipt_read_accounting(reader);
            break;
        }
    });
    return order;
}

receipt_summary readSummary(receipt_json_reader& reader)
{
    receipt_summary summary;
    receipt_json_keys keys(summaryKeys);
    reader.members([&](std::string_view key) {
        switch (keys.first(key)) {
        case summaryBegin:
            summary.beginTime = reader.time();
            break;
        case summaryEnd:
            summary.endTime = reader.time();
            break;
        case summaryDigest:
            summary.digest = readDigest(reader);
            break;
        case summaryItems:
            // Each element of "items" is read as an order object and appended in the order of the
            // text.
            reader.elements([&] { summary.orders.push_back(readSummaryOrder(reader)); });
            break;
        }
    });
    return summary;
}

bool isComplete(const receipt_summary_document& document)
{
    // orderId, daySerial and createdTime are not required: a missing one keeps its empty or zero
    // default, and a missing createdTime is laid out as the local time of 0.
    const auto orderIsComplete = [](const receipt_summary_order& order) {
        return order.status && order.payment && order.accounting;
    };
    const receipt_summary& summary = document.summary;
    // An empty order list passes, because std::all_of is true for an empty range, so a period
    // without orders still makes a receipt.
    return document.restaurant.name && summary.digest
        && std::all_of(summary.orders.begin(), summary.orders.end(), orderIsComplete)
        && document.settings.width;
}

} // namespace

int receipt_read_summary_document(
    const char* restaurant, const char* summary, const char* settings, receipt_summary_document& document)
{
    // Checked here as well, because this function can be called without the entry points' own
    // check.
    if (restaurant == nullptr || summary == nullptr || settings == nullptr)
        return incomplete;
    receipt_json_reader restaurantReader(restaurant);
    document.restaurant = receipt_read_restaurant(restaurantReader);
    // A restaurant text that is not JSON returns at once, before the summary and settings are
    // read: with both the restaurant and the summary bad, the result is -31.
    if (restaurantReader.failed())
        return restaurantNotJson;
    receipt_json_reader summaryReader(summary);
    document.summary = readSummary(summaryReader);
    if (summaryReader.failed())
        return summaryNotJson;
    receipt_json_reader settingsReader(settings);
    const int settingsCode = receipt_read_summary_settings(settingsReader, document.settings);
    // A settings text that is not JSON outranks any settings code, so the parse failure is checked
    // before settingsCode is returned.
    if (settingsReader.failed())
        return settingsNotJson;
    if (settingsCode != 0)
        return settingsCode;
    // Completeness is checked last: a summary that lacks its digest together with a settings text
    // that is not JSON gives -33, not -2.
    return isComplete(document) ? 0 : incomplete;
}
