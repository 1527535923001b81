/*
 * Wraps the caller's callback in one completion that every copy of the item shares, so the receipt
 * reports once.
 */
#include "printer/print_item.h"

namespace storeops {

PrintItem::PrintItem(const toolbox::utility_structs::PrinterInfo& printerInfo,
    const hostos::print::Document& document, const std::function<void(bool printed)>& callback)
    : printerInfo_(printerInfo)
    , document_(document)
    , completion_(std::make_shared<ReceiptCompletion>(callback))
{
}

} // namespace storeops
