#pragma once

#include <string>

// One call of a receipt entry point with its outcome.
struct ReceiptResult
{
    int code = 0;
    std::string bytes;
};

enum class ReceiptEntry { online, local, summary };

ReceiptResult formatReceipt(
    ReceiptEntry entry, const char* restaurant, const char* input, const char* settings);
