#pragma once

#include <optional>
#include <string>

// The ESC/POS bytes that print an order id as a CODE128 barcode in code set C, followed by the id as
// text. Absent unless the id is 1 to 506 ASCII digits: other characters would put arbitrary bytes
// inside the command, and a longer id no longer fits its one-byte length.
std::optional<std::string> receipt_barcode_bytes(const std::string& id);
