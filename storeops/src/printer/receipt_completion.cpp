#include "printer/receipt_completion.h"

#include <utility>

namespace storeops {

ReceiptCompletion::ReceiptCompletion(std::function<void(bool printed)> callback)
    : callback_(std::move(callback))
{
}

bool ReceiptCompletion::finish(bool printed)
{
    if (!claim())
        return false;
    report(printed);
    return true;
}

bool ReceiptCompletion::claim()
{
    return !finished_.exchange(true);
}

void ReceiptCompletion::report(bool printed) const
{
    if (callback_)
        callback_(printed);
}

} // namespace storeops
