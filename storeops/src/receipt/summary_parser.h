#pragma once

#include "receipt/print_settings.h"
#include "receipt/restaurant.h"
#include "receipt/summary.h"

// Everything one summary receipt is made of.
struct receipt_summary_document
{
    receipt_restaurant restaurant;
    receipt_summary summary;
    receipt_summary_settings settings;
};

// Reads the restaurant, summary and print-settings texts (NUL-terminated UTF-8) into `document`.
// Returns 0; -2 for a missing text or a summary that lacks what its receipt needs; -31, -34, -33 for
// a restaurant, summary or settings text that is not JSON; -331 for a bad width.
int receipt_read_summary_document(
    const char* restaurant, const char* summary, const char* settings, receipt_summary_document& document);
