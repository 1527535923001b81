#pragma once

#include <atomic>
#include <functional>

namespace storeops {

// The completion callback of one receipt. The print thread, the spooler's watcher and a re-keying of
// the printers may all try to finish the same receipt; only the first wins, so a receipt reports
// exactly once. Safe from any thread.
class ReceiptCompletion
{
public:
    explicit ReceiptCompletion(std::function<void(bool printed)> callback);
    ReceiptCompletion(const ReceiptCompletion&) = delete;
    ReceiptCompletion& operator=(const ReceiptCompletion&) = delete;

    // True when this call finished the receipt (and ran the callback, when there is one).
    bool finish(bool printed);

private:
    std::atomic<bool> finished_ { false };
    const std::function<void(bool printed)> callback_;
};

} // namespace storeops
