/*
 * Reads the restaurant, order and print-settings texts of one receipt into a receipt_document and
 * reports the first thing that stops it. readOrder goes through an order's top-level members and
 * hands each to a reader for that part: general, people, table, detail with its groups and items,
 * and misc. Online and local orders share these readers but take different members. The contact
 * and the misc discount items are settled only after every member is read, so their order in the
 * text does not matter. Restaurant, order and settings are read in that order, and the
 * completeness check comes last.
 */
#include "receipt/order_parser.h"

#include "receipt/json_reader.h"
#include "receipt/print_settings_parser.h"
#include "receipt/restaurant_parser.h"

namespace {

// The codes returned by receipt_read_order_document; the settings parser has its own codes, from
// -331 down.
constexpr int incomplete = -2;
constexpr int restaurantNotJson = -31;
constexpr int orderNotJson = -32;
constexpr int settingsNotJson = -33;

// Each enumerator indexes the key array below it, so every enum here must list its keys in the
// same order as its array.
enum ItemKey { itemName, itemPrice, itemQuantity, itemDisplayQuantity, itemAdditions };
const std::array<std::string_view, 5> itemKeys { "name", "price", "quantity", "displayQuantity",
    "additions" };

enum GroupKey { groupName, groupType, groupItems };
const std::array<std::string_view, 3> groupKeys { "name", "type", "items" };

enum DetailKey { detailGroups, detailAccounting };
const std::array<std::string_view, 2> detailKeys { "groups", "accounting" };

enum OnlineGeneralKey {
    onlineDaySerial,
    onlineCreated,
    onlinePayment,
    onlineBooked,
    onlineBookedTime,
    onlineRemark
};
const std::array<std::string_view, 6> onlineGeneralKeys { "daySn", "createdTime", "payment", "isBooked",
    "bookedTime", "remark" };

enum LocalGeneralKey { localType, localDaySerial, localCreated, localRemark };
const std::array<std::string_view, 4> localGeneralKeys { "localOrderType", "daySn", "createdTime", "remark" };

// The person of an online order ("phones") or of a local one ("phone").
enum PersonKey { personName, personPhones, personPhone, personAddress };
const std::array<std::string_view, 4> personKeys { "name", "phones", "phone", "address" };

enum TableKey { tableNumber, tablePeople };
const std::array<std::string_view, 2> tableKeys { "number", "peopleCount" };

enum MiscKey { miscDiscountGroup };
const std::array<std::string_view, 1> miscKeys { "discountGroup" };

enum OrderKey {
    orderId,
    orderGeneral,
    orderConsignee,
    orderUser,
    orderCustomer,
    orderTable,
    orderDetail,
    orderMisc
};
const std::array<std::string_view, 8> orderKeys { "id", "general", "consignee", "user", "customer", "table",
    "detail", "misc" };

// Reads in place: items are most of an order, and moving each into its list cost more than reading it.
void readItem(receipt_json_reader& reader, receipt_item& item)
{
    // An item that does not say is shown with its quantity.
    item.displayQuantity = true;
    // Additions are items themselves, read by this same function, so they can nest to any depth.
    receipt_json_keys keys(itemKeys);
    reader.members([&](std::string_view key) {
        switch (keys.first(key)) {
        case itemName:
            item.name = reader.text();
            break;
        case itemPrice:
            item.price = reader.amount();
            break;
        case itemQuantity:
            item.quantity = reader.integer();
            break;
        case itemDisplayQuantity:
            item.displayQuantity = reader.flag();
            break;
        case itemAdditions:
            reader.elements([&] {
                // Items have a few additions at most: room for them at once, not growth one by one.
                if (item.additions.empty())
                    item.additions.reserve(4);
                readItem(reader, item.additions.emplace_back());
            });
            break;
        }
    });
}

// Returns whether the value was an object: only then does a discount group count.
bool readGroup(receipt_json_reader& reader, receipt_group& group)
{
    receipt_json_keys keys(groupKeys);
    return reader.members([&](std::string_view key) {
        switch (keys.first(key)) {
        case groupName:
            group.name = reader.text();
            break;
        case groupType:
            group.type = reader.text();
            break;
        case groupItems:
            reader.elements([&] {
                if (group.items.empty())
                    group.items.reserve(16);
                readItem(reader, group.items.emplace_back());
            });
            break;
        }
    });
}

receipt_detail readDetail(receipt_json_reader& reader)
{
    receipt_detail detail;
    receipt_json_keys keys(detailKeys);
    reader.members([&](std::string_view key) {
        switch (keys.first(key)) {
        case detailGroups:
            // A group is added for every element, even one that readGroup did not read as an
            // object. The discount items are moved only when the elements call succeeds.
            if (reader.elements([&] { readGroup(reader, detail.groups.emplace_back()); }))
                receipt_move_discount_items(detail.groups);
            break;
        case detailAccounting:
            detail.accounting = receipt_read_accounting(reader);
            break;
        }
    });
    return detail;
}

receipt_general readOnlineGeneral(receipt_json_reader& reader)
{
    receipt_general general;
    // Online orders have a fixed type text; local orders read theirs from "localOrderType".
    general.type = std::string("waimai");
    receipt_json_keys keys(onlineGeneralKeys);
    reader.members([&](std::string_view key) {
        switch (keys.first(key)) {
        case onlineDaySerial:
            general.daySerial = reader.integer();
            break;
        case onlineCreated:
            general.createdTime = reader.time();
            break;
        case onlinePayment:
            general.payment = reader.text();
            break;
        case onlineBooked:
            general.booked = reader.flag();
            break;
        case onlineBookedTime:
            general.bookedTime = reader.time();
            break;
        case onlineRemark:
            general.remark = reader.text();
            break;
        }
    });
    return general;
}

receipt_general readLocalGeneral(receipt_json_reader& reader)
{
    receipt_general general;
    receipt_json_keys keys(localGeneralKeys);
    reader.members([&](std::string_view key) {
        switch (keys.first(key)) {
        case localType:
            general.type = reader.text();
            break;
        case localDaySerial:
            general.daySerial = reader.integer();
            break;
        case localCreated:
            general.createdTime = reader.time();
            break;
        case localRemark:
            general.remark = reader.text();
            break;
        }
    });
    return general;
}

std::vector<receipt_text> readPhones(receipt_json_reader& reader)
{
    std::vector<receipt_text> phones;
    // Phones keep the order of the array, and each element is stored as whatever reader.text()
    // gives for it.
    reader.elements([&] { phones.push_back(reader.text()); });
    return phones;
}

// Fills the name, phones and address of `contact`; online orders list "phones", local ones "phone".
void readPerson(receipt_json_reader& reader, receipt_order_kind kind, receipt_contact& contact)
{
    // The other phone key gets no match below. An online person's "phone" and a local one's
    // "phones" are therefore passed over. The comparisons are if/else because this index is not a
    // constant.
    const std::size_t phonesKey = kind == receipt_order_kind::online ? personPhones : personPhone;
    receipt_json_keys keys(personKeys);
    reader.members([&](std::string_view key) {
        const std::size_t index = keys.first(key);
        if (index == personName)
            contact.name = reader.text();
        else if (index == phonesKey)
            contact.phones = readPhones(reader);
        else if (index == personAddress)
            contact.address = reader.text();
    });
}

void readTable(receipt_json_reader& reader, receipt_contact& contact)
{
    receipt_json_keys keys(tableKeys);
    reader.members([&](std::string_view key) {
        switch (keys.first(key)) {
        case tableNumber:
            contact.tableNumber = reader.text();
            break;
        case tablePeople:
            contact.peopleCount = reader.integer();
            break;
        }
    });
}

// The items of "misc"'s discount group, when that is an object.
std::optional<std::vector<receipt_item>> readMisc(receipt_json_reader& reader)
{
    // Each "discountGroup" object read replaces the items of an earlier one. A group that is not
    // an object leaves what was already there.
    std::optional<std::vector<receipt_item>> discountItems;
    receipt_json_keys keys(miscKeys);
    reader.members([&](std::string_view key) {
        receipt_group group;
        // readGroup runs only for the discountGroup key, because the && stops before it for any
        // other key.
        if (keys.first(key) == miscDiscountGroup && readGroup(reader, group))
            discountItems = std::move(group.items);
    });
    return discountItems;
}

receipt_order readOrder(receipt_json_reader& reader, receipt_order_kind kind)
{
    const bool online = kind == receipt_order_kind::online;
    receipt_order order;
    // An online order is for its consignee, or failing that its user; a local one always has a
    // contact, filled from its customer and table.
    std::optional<receipt_contact> consignee;
    std::optional<receipt_contact> user;
    receipt_contact local;
    std::optional<std::vector<receipt_item>> discountItems;
    receipt_json_keys keys(orderKeys);
    reader.members([&](std::string_view key) {
        // Each kind of order has members the other does not read.
        const std::size_t index = keys.first(key);
        // Members of the other kind return before the switch, so a local order's "consignee" or
        // "misc" never reaches the order.
        const bool onlineOnly = index == orderConsignee || index == orderUser || index == orderMisc;
        const bool localOnly = index == orderCustomer || index == orderTable;
        if ((online && localOnly) || (!online && onlineOnly))
            return;
        switch (index) {
        case orderId:
            order.id = reader.text();
            break;
        case orderGeneral:
            order.general = online ? readOnlineGeneral(reader) : readLocalGeneral(reader);
            break;
        case orderConsignee:
            readPerson(reader, kind, consignee.emplace());
            break;
        case orderUser:
            readPerson(reader, kind, user.emplace());
            break;
        case orderCustomer:
            readPerson(reader, kind, local);
            break;
        case orderTable:
            readTable(reader, local);
            break;
        case orderDetail:
            order.detail = readDetail(reader);
            break;
        case orderMisc:
            discountItems = readMisc(reader);
            break;
        }
    });
    // An online order with neither consignee nor user is left with an empty contact. A local order
    // always gets one, even when it had no customer or table.
    if (online)
        order.contact = consignee ? std::move(consignee) : std::move(user);
    else
        order.contact = std::move(local);
    // Without a detail, the misc discount items are dropped.
    if (discountItems && order.detail)
        receipt_move_to_extra_group(order.detail->groups, std::move(*discountItems));
    return order;
}

bool isComplete(const receipt_document& document)
{
    const receipt_settings& settings = document.settings;
    // The copy count and the barcode flag are not checked here; the width, style and spacing only
    // need to be present.
    return document.restaurant.name && receipt_order_is_complete(document.order) && settings.width
        && settings.style && settings.spacing;
}

} // namespace

int receipt_read_order_document(const char* restaurant, const char* order, const char* settings,
    receipt_order_kind kind, receipt_document& document)
{
    // A missing text returns before anything in `document` is written.
    if (restaurant == nullptr || order == nullptr || settings == nullptr)
        return incomplete;
    receipt_json_reader restaurantReader(restaurant);
    // Each part is stored in `document` before its reader is checked. After a failure, the parts
    // read before it stay filled.
    document.restaurant = receipt_read_restaurant(restaurantReader);
    if (restaurantReader.failed())
        return restaurantNotJson;
    receipt_json_reader orderReader(order);
    document.order = readOrder(orderReader, kind);
    if (orderReader.failed())
        return orderNotJson;
    receipt_json_reader settingsReader(settings);
    const int settingsCode = receipt_read_settings(settingsReader, document.settings);
    // Text that is not JSON is reported before any settings code. Broken settings with a bad width
    // give -33, not -331.
    if (settingsReader.failed())
        return settingsNotJson;
    if (settingsCode != 0)
        return settingsCode;
    // All three texts parsed, but the document still needs what isComplete asks for; otherwise the
    // result is the same -2 as for a missing text.
    return isComplete(document) ? 0 : incomplete;
}
