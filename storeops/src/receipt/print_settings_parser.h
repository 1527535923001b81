#pragma once

#include "receipt/print_settings.h"

class receipt_json_reader;

// Both read the settings object at the reader's cursor and return 0, or -331 for a width other than
// "58mm" and "80mm", -332 for a style other than "normal" and "small", -333 for more copies than
// receipt_max_copies. The members are read in the order of the text and reading stops at the first bad
// one, so with two bad keys the one written first decides the code; the rest of the text is still
// read, because a text that is not JSON has its own code, which comes first.
int receipt_read_settings(receipt_json_reader& reader, receipt_settings& settings);
int receipt_read_summary_settings(receipt_json_reader& reader, receipt_summary_settings& settings);
