#pragma once

#include <cjson/cJSON.h>

#include <string>

// The money of one order: what was due, the discount and what was paid.
struct receipt_accounting
{
    float receivable = 0.0f;
    float discount = 0.0f;
    float receipt = 0.0f;
};

receipt_accounting receipt_read_accounting(const cJSON* object);

// An amount as printed in order lines: two decimals when it has a fraction, none otherwise.
std::string receipt_amount_text(float amount);
