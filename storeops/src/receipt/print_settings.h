#pragma once

#include "receipt/utility.h"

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
