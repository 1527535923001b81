#pragma once

#include "receipt/summary_parser.h"

#include <string>

// Appends the receipt of a complete summary document to `out`: for each copy the period, a table of
// its orders, the totals and five line feeds; no cut. No copies is an empty receipt.
// Returns 0, or -331 when the width gives no column count (nothing is appended then).
int receipt_layout_summary(const receipt_summary_document& document, std::string& out);
