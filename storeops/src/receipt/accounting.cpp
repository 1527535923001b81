#include "receipt/accounting.h"

#include "receipt/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

enum AccountingKey { receivable, discount, receipt };
const std::array<std::string_view, 3> accountingKeys { "receivable", "discount", "receipt" };

} // namespace

receipt_accounting receipt_read_accounting(receipt_json_reader& reader)
{
    receipt_accounting accounting;
    receipt_json_keys keys(accountingKeys);
    reader.members([&](std::string_view key) {
        switch (keys.first(key)) {
        case receivable:
            accounting.receivable = reader.amount();
            break;
        case discount:
            accounting.discount = reader.amount();
            break;
        case receipt:
            accounting.receipt = reader.amount();
            break;
        }
    });
    return accounting;
}

namespace {

// Amounts beyond this take to_chars: below it the integer below fits in 64 bits with room to spare.
constexpr double largestQuickAmount = 1e15;

std::string fixedText(double amount, int decimals)
{
    char text[64];
    const std::to_chars_result end
        = std::to_chars(text, text + sizeof text, amount, std::chars_format::fixed, decimals);
    return std::string(text, end.ptr);
}

} // namespace

std::string receipt_amount_text(float amount)
{
    // The fraction is taken in single precision on purpose: the printed text of amounts such as
    // 3.00004 depends on it.
    const float fraction = amount - std::trunc(amount);
    const double compared = fraction;
    const bool hasFraction = compared > 0.0001 || compared < -0.0001;
    const double value = amount;
    if (!(std::fabs(value) < largestQuickAmount)) // also NaN and the infinities
        return fixedText(value, hasFraction ? 2 : 0);

    // A float times 100 is exact in a double, so rounding it to an integer (ties to even, as printf's
    // "%.2f" and to_chars do) gives the very cents they print, without their general conversion.
    const double units = std::nearbyint(hasFraction ? value * 100 : value);
    const auto magnitude = static_cast<std::uint64_t>(std::fabs(units));
    char text[32];
    char* end = text;
    if (std::signbit(value))
        *end++ = '-';
    if (!hasFraction)
        return std::string(text, std::to_chars(end, text + sizeof text, magnitude).ptr);
    end = std::to_chars(end, text + sizeof text, magnitude / 100).ptr;
    *end++ = '.';
    *end++ = static_cast<char>('0' + magnitude / 10 % 10);
    *end++ = static_cast<char>('0' + magnitude % 10);
    return std::string(text, end);
}
