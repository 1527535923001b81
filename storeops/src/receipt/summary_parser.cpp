#include "receipt/summary_parser.h"

#include "receipt/parse_scope.h"
#include "receipt/print_settings_parser.h"
#include "receipt/restaurant_parser.h"

#include <algorithm>

namespace {

constexpr int incomplete = -2;
constexpr int restaurantNotJson = -31;
constexpr int settingsNotJson = -33;
constexpr int summaryNotJson = -34;

receipt_digest readDigest(const cJSON* object)
{
    receipt_digest digest;
    digest.orderCount = receipt_read_integer(object, "orderCount");
    digest.validOrderCount = receipt_read_integer(object, "validOrderCount");
    digest.invalidOrderCount = receipt_read_integer(object, "invalidOrderCount");
    digest.receivable = receipt_read_amount(object, "receivable");
    digest.discount = receipt_read_amount(object, "discount");
    digest.receipt = receipt_read_amount(object, "receipt");
    digest.cashReceipt = receipt_read_amount(object, "cashReceipt");
    digest.onlineReceipt = receipt_read_amount(object, "onlineReceipt");
    return digest;
}

receipt_summary_order readSummaryOrder(const cJSON* object)
{
    receipt_summary_order order;
    order.orderId = receipt_read_text(object, "orderId");
    order.daySerial = receipt_read_integer(object, "daySn");
    order.createdTime = receipt_read_time(object, "createdTime");
    order.status = receipt_read_text(object, "status");
    order.payment = receipt_read_text(object, "payment");
    if (const cJSON* accounting = receipt_member(object, "accounting"))
        order.accounting = receipt_read_accounting(accounting);
    return order;
}

receipt_summary readSummary(const cJSON* object)
{
    receipt_summary summary;
    summary.beginTime = receipt_read_time(object, "beginTime");
    summary.endTime = receipt_read_time(object, "endTime");
    if (const cJSON* digest = receipt_member(object, "digest"))
        summary.digest = readDigest(digest);
    const cJSON* items = receipt_member(object, "items");
    if (cJSON_IsArray(items)) {
        const cJSON* item = nullptr;
        cJSON_ArrayForEach(item, items) summary.orders.push_back(readSummaryOrder(item));
    }
    return summary;
}

bool isComplete(const receipt_summary_document& document)
{
    const auto orderIsComplete = [](const receipt_summary_order& order) {
        return order.status && order.payment && order.accounting;
    };
    const receipt_summary& summary = document.summary;
    return document.restaurant.name && summary.digest
        && std::all_of(summary.orders.begin(), summary.orders.end(), orderIsComplete)
        && document.settings.width;
}

} // namespace

int receipt_read_summary_document(
    const char* restaurant, const char* summary, const char* settings, receipt_summary_document& document)
{
    if (restaurant == nullptr || summary == nullptr || settings == nullptr)
        return incomplete;
    receipt_parse_scope scope;
    const receipt_json restaurantJson = receipt_parse(restaurant);
    if (!restaurantJson)
        return restaurantNotJson;
    const receipt_json summaryJson = receipt_parse(summary);
    if (!summaryJson)
        return summaryNotJson;
    const receipt_json settingsJson = receipt_parse(settings);
    if (!settingsJson)
        return settingsNotJson;

    document.restaurant = receipt_read_restaurant(restaurantJson.get());
    document.summary = readSummary(summaryJson.get());
    if (const int code = receipt_read_summary_settings(settingsJson.get(), document.settings))
        return code;
    return isComplete(document) ? 0 : incomplete;
}
