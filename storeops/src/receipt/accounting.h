#pragma once

#include <string>

// The money of one order: what was due, the discount and what was paid.
struct receipt_accounting
{
    float receivable = 0.0f;
    float discount = 0.0f;
    float receipt = 0.0f;
};

class receipt_json_reader;

// Reads the accounting object at the reader's cursor; another value reads as all zero.
receipt_accounting receipt_read_accounting(receipt_json_reader& reader);

// An amount as printed in order lines: two decimals when it has a fraction, none otherwise.
std::string receipt_amount_text(float amount);
