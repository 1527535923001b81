#pragma once

#include <cstddef>

// The receipt library's entry points. Each reads the restaurant, order (or summary) and print-settings
// texts (NUL-terminated UTF-8), checks them and lays the receipt out. On success *out receives a buffer
// of exactly *outLength receipt bytes (no terminating NUL) that the caller releases with receipt_free,
// and the result is 0. On failure *out is null, *outLength is left as it was and the result is the
// negative code of the reading (-2, -31, -32, -33, -34, -331, -332, -333); a text longer than
// receipt_max_text_bytes is refused with -2, as a missing one is, before anything is read.
// Calls may run on any thread; they share no state.

// The most bytes (before the NUL) of a text the entry points read. Real orders are a few KB, and with
// 50 copies a receipt is about 90 bytes per input byte: a larger text would make a receipt of
// hundreds of megabytes.
constexpr std::size_t receipt_max_text_bytes = 1024 * 1024;

extern "C" {

int receipt_format_order(
    char** out, std::size_t* outLength, const char* restaurant, const char* order, const char* settings);
int receipt_format_local_order(
    char** out, std::size_t* outLength, const char* restaurant, const char* order, const char* settings);
int receipt_format_summary(
    char** out, std::size_t* outLength, const char* restaurant, const char* summary, const char* settings);

// Frees a buffer of the calls above and sets *buffer to null; a null argument does nothing.
void receipt_free(char** buffer);
}
