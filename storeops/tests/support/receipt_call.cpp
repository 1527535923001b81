/*
 * Calls one of the three receipt entry points, chosen by `entry`, and returns its code, with a
 * copy of the bytes when the code is 0. A failing call that changed the output pointer or the
 * length comes back as code 1.
 */
#include "support/receipt_call.h"

#include "receipt/receipt_entry.h"

ReceiptResult formatReceipt(
    ReceiptEntry entry, const char* restaurant, const char* input, const char* settings)
{
    // These start values let the check below tell whether a failing call touched the pointer or
    // the length. A failure must set the pointer to null and keep the length at 12345.
    char* bytes = reinterpret_cast<char*>(1);
    std::size_t length = 12345;
    ReceiptResult result;
    switch (entry) {
    case ReceiptEntry::online:
        result.code = receipt_format_order(&bytes, &length, restaurant, input, settings);
        break;
    case ReceiptEntry::local:
        result.code = receipt_format_local_order(&bytes, &length, restaurant, input, settings);
        break;
    case ReceiptEntry::summary:
        result.code = receipt_format_summary(&bytes, &length, restaurant, input, settings);
        break;
    }
    if (result.code == 0)
        result.bytes.assign(bytes, length);
    else if (bytes != nullptr || length != 12345)
        result.code = 1; // a failure must leave no buffer and the length untouched
    receipt_free(&bytes);
    return result;
}
