#pragma once

#include "hostos/print/document.h"
#include "printer/receipt_completion.h"
#include "toolbox/utility_structs/printer_info.h"

#include <functional>
#include <memory>

namespace storeops {

// One queued receipt: the printer record it was queued for, the document to send and its completion.
// Copies share the completion, so the receipt reports once whichever copy finishes it, and two copies
// are the same receipt exactly when they share it.
class PrintItem
{
public:
    PrintItem(const toolbox::utility_structs::PrinterInfo& printerInfo,
        const hostos::print::Document& document, const std::function<void(bool printed)>& callback);

    const toolbox::utility_structs::PrinterInfo& printerInfo() const { return printerInfo_; }
    const hostos::print::Document& document() const { return document_; }
    const std::shared_ptr<ReceiptCompletion>& completion() const { return completion_; }

    // True when this call reported the receipt; false when it had been reported before.
    bool finish(bool printed) const { return completion_->finish(printed); }
    bool isSameReceipt(const PrintItem& other) const { return completion_ == other.completion_; }

private:
    toolbox::utility_structs::PrinterInfo printerInfo_;
    hostos::print::Document document_;
    std::shared_ptr<ReceiptCompletion> completion_;
};

} // namespace storeops
