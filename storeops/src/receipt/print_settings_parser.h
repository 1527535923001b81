#pragma once

#include "receipt/print_settings.h"

#include <cjson/cJSON.h>

// Both return 0, or -331 for a width other than "58mm" and "80mm", -332 for a style other than
// "normal" and "small". The members are read in the order of the text and reading stops at the first
// bad one, so with two bad keys the one written first decides the code.
int receipt_read_settings(const cJSON* object, receipt_settings& settings);
int receipt_read_summary_settings(const cJSON* object, receipt_summary_settings& settings);
