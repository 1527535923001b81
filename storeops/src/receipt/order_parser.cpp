#include "receipt/order_parser.h"

#include "receipt/parse_scope.h"
#include "receipt/print_settings_parser.h"
#include "receipt/restaurant_parser.h"

#include <cstring>

namespace {

constexpr int incomplete = -2;
constexpr int restaurantNotJson = -31;
constexpr int orderNotJson = -32;
constexpr int settingsNotJson = -33;

// An item's members, found in one walk over its children: items are most of an order, and a scan by
// name per member went over the same children five times. The first of a repeated key counts, as it
// does for receipt_member.
struct ItemMembers
{
    const cJSON* name = nullptr;
    const cJSON* price = nullptr;
    const cJSON* quantity = nullptr;
    const cJSON* displayQuantity = nullptr;
    const cJSON* additions = nullptr;

    explicit ItemMembers(const cJSON* object)
    {
        if (!cJSON_IsObject(object))
            return;
        for (const cJSON* member = object->child; member != nullptr && member->string != nullptr;
             member = member->next) {
            if (const cJSON** slot = slotFor(member->string); slot != nullptr && *slot == nullptr)
                *slot = member;
        }
    }

private:
    const cJSON** slotFor(const char* key)
    {
        if (std::strcmp(key, "name") == 0)
            return &name;
        if (std::strcmp(key, "price") == 0)
            return &price;
        if (std::strcmp(key, "quantity") == 0)
            return &quantity;
        if (std::strcmp(key, "displayQuantity") == 0)
            return &displayQuantity;
        if (std::strcmp(key, "additions") == 0)
            return &additions;
        return nullptr;
    }
};

receipt_item readItem(const cJSON* object)
{
    const ItemMembers members(object);
    receipt_item item;
    item.name = receipt_text_value(members.name);
    item.price = receipt_amount_value(members.price);
    item.quantity = receipt_integer_value(members.quantity);
    item.displayQuantity = members.displayQuantity == nullptr || receipt_flag_value(members.displayQuantity);
    if (cJSON_IsArray(members.additions)) {
        const cJSON* addition = nullptr;
        cJSON_ArrayForEach(addition, members.additions) item.additions.push_back(readItem(addition));
    }
    return item;
}

receipt_group readGroup(const cJSON* object)
{
    receipt_group group;
    group.name = receipt_read_text(object, "name");
    group.type = receipt_read_text(object, "type");
    const cJSON* items = receipt_member(object, "items");
    if (cJSON_IsArray(items)) {
        const cJSON* item = nullptr;
        cJSON_ArrayForEach(item, items) group.items.push_back(readItem(item));
    }
    return group;
}

receipt_detail readDetail(const cJSON* object)
{
    receipt_detail detail;
    const cJSON* groups = receipt_member(object, "groups");
    if (cJSON_IsArray(groups)) {
        const cJSON* group = nullptr;
        cJSON_ArrayForEach(group, groups) detail.groups.push_back(readGroup(group));
        receipt_move_discount_items(detail.groups);
    }
    if (const cJSON* accounting = receipt_member(object, "accounting"))
        detail.accounting = receipt_read_accounting(accounting);
    return detail;
}

std::vector<receipt_text> readPhones(const cJSON* phones)
{
    std::vector<receipt_text> list;
    if (!cJSON_IsArray(phones))
        return list;
    const cJSON* phone = nullptr;
    cJSON_ArrayForEach(phone, phones) list.push_back(receipt_text_value(phone));
    return list;
}

receipt_general readOnlineGeneral(const cJSON* object)
{
    receipt_general general;
    general.type = std::string("waimai");
    general.daySerial = receipt_read_integer(object, "daySn");
    general.createdTime = receipt_read_time(object, "createdTime");
    general.payment = receipt_read_text(object, "payment");
    general.booked = receipt_read_flag(object, "isBooked");
    general.bookedTime = receipt_read_time(object, "bookedTime");
    general.remark = receipt_read_text(object, "remark");
    return general;
}

receipt_general readLocalGeneral(const cJSON* object)
{
    receipt_general general;
    general.type = receipt_read_text(object, "localOrderType");
    general.daySerial = receipt_read_integer(object, "daySn");
    general.createdTime = receipt_read_time(object, "createdTime");
    general.remark = receipt_read_text(object, "remark");
    return general;
}

std::optional<receipt_contact> readOnlineContact(const cJSON* order)
{
    const cJSON* person = receipt_member(order, "consignee");
    if (person == nullptr)
        person = receipt_member(order, "user");
    if (person == nullptr)
        return std::nullopt;
    receipt_contact contact;
    contact.name = receipt_read_text(person, "name");
    contact.phones = readPhones(receipt_member(person, "phones"));
    contact.address = receipt_read_text(person, "address");
    return contact;
}

receipt_contact readLocalContact(const cJSON* order)
{
    receipt_contact contact;
    const cJSON* customer = receipt_member(order, "customer");
    contact.name = receipt_read_text(customer, "name");
    contact.phones = readPhones(receipt_member(customer, "phone"));
    contact.address = receipt_read_text(customer, "address");
    const cJSON* table = receipt_member(order, "table");
    contact.tableNumber = receipt_read_text(table, "number");
    contact.peopleCount = receipt_read_integer(table, "peopleCount");
    return contact;
}

receipt_order readOrder(const cJSON* object, receipt_order_kind kind)
{
    receipt_order order;
    order.id = receipt_read_text(object, "id");
    if (const cJSON* general = receipt_member(object, "general"))
        order.general
            = kind == receipt_order_kind::online ? readOnlineGeneral(general) : readLocalGeneral(general);
    if (kind == receipt_order_kind::online)
        order.contact = readOnlineContact(object);
    else
        order.contact = readLocalContact(object);
    if (const cJSON* detail = receipt_member(object, "detail"))
        order.detail = readDetail(detail);

    const cJSON* discountGroup = receipt_member(receipt_member(object, "misc"), "discountGroup");
    if (kind == receipt_order_kind::online && cJSON_IsObject(discountGroup) && order.detail)
        receipt_move_to_extra_group(order.detail->groups, readGroup(discountGroup).items);
    return order;
}

bool isComplete(const receipt_document& document)
{
    const receipt_settings& settings = document.settings;
    return document.restaurant.name && receipt_order_is_complete(document.order) && settings.width
        && settings.style && settings.spacing;
}

} // namespace

int receipt_read_order_document(const char* restaurant, const char* order, const char* settings,
    receipt_order_kind kind, receipt_document& document)
{
    if (restaurant == nullptr || order == nullptr || settings == nullptr)
        return incomplete;
    receipt_parse_scope scope;
    const receipt_json restaurantJson = receipt_parse(restaurant);
    if (!restaurantJson)
        return restaurantNotJson;
    const receipt_json orderJson = receipt_parse(order);
    if (!orderJson)
        return orderNotJson;
    const receipt_json settingsJson = receipt_parse(settings);
    if (!settingsJson)
        return settingsNotJson;

    document.restaurant = receipt_read_restaurant(restaurantJson.get());
    document.order = readOrder(orderJson.get(), kind);
    if (const int code = receipt_read_settings(settingsJson.get(), document.settings))
        return code;
    return isComplete(document) ? 0 : incomplete;
}
