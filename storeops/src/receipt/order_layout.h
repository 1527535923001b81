#pragma once

#include "receipt/order_parser.h"

#include <string>

// Appends the receipt of a complete order document to `out`: for each copy the header, the body, the
// footer, the feed between copies and a partial cut. No copies is an empty receipt.
// Returns 0, or -331 when the width gives no column count (nothing is appended then).
int receipt_layout_order(const receipt_document& document, std::string& out);
