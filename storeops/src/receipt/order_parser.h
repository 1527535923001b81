#pragma once

#include "receipt/order.h"
#include "receipt/print_settings.h"
#include "receipt/restaurant.h"

enum class receipt_order_kind { online, local };

// Everything one order receipt is made of.
struct receipt_document
{
    receipt_restaurant restaurant;
    receipt_order order;
    receipt_settings settings;
};

// Reads the restaurant, order and print-settings texts (NUL-terminated UTF-8) into `document`.
// Returns 0; -2 for a missing text or an order that lacks what its receipt needs; -31, -32, -33 for
// a restaurant, order or settings text that is not JSON; -331 or -332 for a bad width or style.
int receipt_read_order_document(const char* restaurant, const char* order, const char* settings,
    receipt_order_kind kind, receipt_document& document);
