#include "receipt/accounting.h"

#include "receipt/utility.h"

#include <cmath>
#include <cstdio>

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
    char text[64];
    std::snprintf(text, sizeof text, hasFraction ? "%.2f" : "%.0f", static_cast<double>(amount));
    return text;
}
