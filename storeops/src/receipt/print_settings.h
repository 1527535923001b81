#pragma once

#include "receipt/utility.h"

// The most copies a print-settings text may ask for (the settings store keeps no more either).
constexpr int receipt_max_copies = 50;

// How an order receipt is printed.
struct receipt_settings
{
    receipt_text width;
    receipt_text style;
    int copies = 0;
    receipt_text spacing;
    bool barcode = false;
};

// How a summary receipt is printed.
struct receipt_summary_settings
{
    receipt_text width;
    int copies = 0;
    int lineFeeds = 5;
};
