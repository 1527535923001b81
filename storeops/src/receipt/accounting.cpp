#include "receipt/accounting.h"

#include "receipt/utility.h"

#include <charconv>
#include <cmath>

receipt_accounting receipt_read_accounting(const cJSON* object)
{
    receipt_accounting accounting;
    accounting.receivable = receipt_read_amount(object, "receivable");
    accounting.discount = receipt_read_amount(object, "discount");
    accounting.receipt = receipt_read_amount(object, "receipt");
    return accounting;
}

std::string receipt_amount_text(float amount)
{
    // The fraction is taken in single precision on purpose: the printed text of amounts such as
    // 3.00004 depends on it.
    const float fraction = amount - std::trunc(amount);
    const double compared = fraction;
    const bool hasFraction = compared > 0.0001 || compared < -0.0001;
    // to_chars gives printf's "%.2f" and "%.0f" digits without printf's cost.
    char text[64];
    const std::to_chars_result end = std::to_chars(
        text, text + sizeof text, static_cast<double>(amount), std::chars_format::fixed, hasFraction ? 2 : 0);
    return std::string(text, end.ptr);
}
