#pragma once

#include "receipt/accounting.h"
#include "receipt/utility.h"

#include <cstdint>
#include <optional>
#include <vector>

// An order as the receipt prints it: online orders and dine-in and phone orders fill the same records.

struct receipt_item
{
    receipt_text name;
    float price = 0.0f;
    int quantity = 0;
    bool displayQuantity = false;
    std::vector<receipt_item> additions;
};

struct receipt_group
{
    receipt_text name;
    // "discount" groups never print; their items join the "extra" group.
    receipt_text type;
    std::vector<receipt_item> items;
};

struct receipt_detail
{
    std::vector<receipt_group> groups;
    std::optional<receipt_accounting> accounting;
};

struct receipt_general
{
    // "waimai" for online orders, "dine" or "phone" for the others.
    receipt_text type;
    int daySerial = 0;
    std::int64_t createdTime = 0;
    receipt_text payment;
    bool booked = false;
    std::int64_t bookedTime = 0;
    receipt_text remark;
};

// The person and table the order is for.
struct receipt_contact
{
    receipt_text name;
    std::vector<receipt_text> phones;
    receipt_text address;
    receipt_text tableNumber;
    int peopleCount = 0;
};

struct receipt_order
{
    receipt_text id;
    std::optional<receipt_general> general;
    std::optional<receipt_contact> contact;
    std::optional<receipt_detail> detail;
};

// Puts the items at the end of the first "extra" group, first appending an extra group "其他" when
// the order has none.
void receipt_move_to_extra_group(std::vector<receipt_group>& groups, std::vector<receipt_item> items);

// Moves the items of the last "discount" group into the extra group; the discount group stays, empty.
void receipt_move_discount_items(std::vector<receipt_group>& groups);

// Whether the order holds everything its layout reads.
bool receipt_order_is_complete(const receipt_order& order);
