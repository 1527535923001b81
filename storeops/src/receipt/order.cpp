/*
 * Adjusts an order's groups before printing and checks that an order is complete. Discount items
 * are moved to the end of the first "extra" group, which is appended when missing.
 */
#include "receipt/order.h"

#include <iterator>

namespace {

bool hasType(const receipt_group& group, const char* type)
{
    return group.type && *group.type == type;
}

} // namespace

void receipt_move_to_extra_group(std::vector<receipt_group>& groups, std::vector<receipt_item> items)
{
    auto extra = groups.begin();
    while (extra != groups.end() && !hasType(*extra, "extra"))
        ++extra;
    if (extra == groups.end()) {
        groups.push_back(receipt_group { std::string("其他"), std::string("extra"), {} });
        // push_back may reallocate, so the iterator is taken afresh from the new end.
        extra = std::prev(groups.end());
    }
    extra->items.insert(
        extra->items.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

void receipt_move_discount_items(std::vector<receipt_group>& groups)
{
    auto discount = groups.rbegin();
    while (discount != groups.rend() && !hasType(*discount, "discount"))
        ++discount;
    if (discount == groups.rend())
        return;
    std::vector<receipt_item> items = std::move(discount->items);
    // A moved-from vector is valid but unspecified; clear() makes the discount group surely empty.
    discount->items.clear();
    receipt_move_to_extra_group(groups, std::move(items));
}

bool receipt_order_is_complete(const receipt_order& order)
{
    // A missing part, or a first group without a named first item, makes the order incomplete;
    // later groups are not checked.
    if (!order.id || !order.general || !order.general->type || !order.contact || !order.detail)
        return false;
    const receipt_detail& detail = *order.detail;
    if (detail.groups.empty() || !detail.accounting)
        return false;
    const receipt_group& first = detail.groups.front();
    return first.name && first.type && !first.items.empty() && first.items.front().name;
}
