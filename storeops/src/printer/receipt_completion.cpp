/*
 * Reports each receipt once: the first finish call flips the atomic flag and runs the callback,
 * and every later call returns false.
 */
#include "printer/receipt_completion.h"

#include <utility>

namespace storeops {

ReceiptCompletion::ReceiptCompletion(std::function<void(bool printed)> callback)
    : callback_(std::move(callback))
{
}

bool ReceiptCompletion::finish(bool printed)
{
    if (finished_.exchange(true))
        return false;
    if (callback_)
        callback_(printed);
    return true;
}

} // namespace storeops
