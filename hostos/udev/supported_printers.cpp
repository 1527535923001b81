/*
 * Checks a vendor and product pair by a linear scan of a table compiled in from
 * supported_printers.inc, comparing both texts exactly.
 */
#include "supported_printers.h"

#include <algorithm>
#include <iterator>

namespace hostos::udev {
namespace {

struct Printer
{
    std::string_view vendor;
    std::string_view product;
};

constexpr Printer kSupported[] = {
#include "supported_printers.inc"
};

} // namespace

bool isSupportedPrinter(std::string_view vendor, std::string_view product)
{
    return std::any_of(std::begin(kSupported), std::end(kSupported),
        [&](const Printer& printer) { return printer.vendor == vendor && printer.product == product; });
}

} // namespace hostos::udev
