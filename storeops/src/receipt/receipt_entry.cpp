/*
 * Provides the library's C entry points. Each checks its three texts, reads them into a document
 * and lays out the receipt into a std::string, which handOver copies into a malloc'd buffer for
 * the caller. The two order calls differ only in the order kind they pass to the shared
 * formatOrder. A failure at any step returns that step's code with *out already null. A
 * std::exception thrown while reading, laying out or copying becomes -2.
 */
#include "receipt/receipt_entry.h"

#include "receipt/order_layout.h"
#include "receipt/summary_layout.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>

namespace {

// Also the answer when memory runs out: no C++ exception may leave these C entry points.
constexpr int outOfMemory = -2;
constexpr int badInput = -2;

// Every text is there and no longer than the library reads.
bool readable(std::initializer_list<const char*> texts)
{
    for (const char* text : texts) {
        // strnlen stops after receipt_max_text_bytes + 1 bytes, so an oversized text is never
        // scanned to its end: a text of exactly 1048576 bytes passes and one of 1048577 is
        // refused.
        if (text == nullptr || strnlen(text, receipt_max_text_bytes + 1) > receipt_max_text_bytes)
            return false;
    }
    return true;
}

// Uses std::malloc because receipt_free releases the buffer with std::free. *out and *outLength
// are written only after the copy, so a failed allocation leaves them as they were.
int handOver(const std::string& bytes, char** out, std::size_t* outLength)
{
    // One byte at least, so that an empty receipt still comes back as a buffer.
    auto* buffer = static_cast<char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (buffer == nullptr)
        return outOfMemory;
    std::memcpy(buffer, bytes.data(), bytes.size());
    *out = buffer;
    *outLength = bytes.size();
    return 0;
}

int formatOrder(char** out, std::size_t* outLength, const char* restaurant, const char* order,
    const char* settings, receipt_order_kind kind)
{
    *out = nullptr;
    // *out was nulled just above, so this return and every later early return leave the caller a
    // null buffer.
    if (!readable({ restaurant, order, settings }))
        return badInput;
    try {
        receipt_document document;
        if (const int code = receipt_read_order_document(restaurant, order, settings, kind, document))
            return code;
        std::string bytes;
        if (const int code = receipt_layout_order(document, bytes))
            return code;
        return handOver(bytes, out, outLength);
    } catch (const std::exception&) {
        return outOfMemory;
    }
}

} // namespace

extern "C" {

int receipt_format_order(
    char** out, std::size_t* outLength, const char* restaurant, const char* order, const char* settings)
{
    return formatOrder(out, outLength, restaurant, order, settings, receipt_order_kind::online);
}

int receipt_format_local_order(
    char** out, std::size_t* outLength, const char* restaurant, const char* order, const char* settings)
{
    return formatOrder(out, outLength, restaurant, order, settings, receipt_order_kind::local);
}

int receipt_format_summary(
    char** out, std::size_t* outLength, const char* restaurant, const char* summary, const char* settings)
{
    *out = nullptr;
    if (!readable({ restaurant, summary, settings }))
        return badInput;
    try {
        receipt_summary_document document;
        if (const int code = receipt_read_summary_document(restaurant, summary, settings, document))
            return code;
        std::string bytes;
        if (const int code = receipt_layout_summary(document, bytes))
            return code;
        return handOver(bytes, out, outLength);
    } catch (const std::exception&) {
        return outOfMemory;
    }
}

// Takes the caller's pointer by address so that it can null it; a second receipt_free on the same
// pointer then frees null.
void receipt_free(char** buffer)
{
    if (buffer == nullptr)
        return;
    std::free(*buffer);
    *buffer = nullptr;
}
}
