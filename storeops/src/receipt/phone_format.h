#pragma once

#include "receipt/utility.h"

// A phone number grouped with dashes the way Chinese numbers are read: mobile 3-4-4, landline with
// its area code, +86 apart. Absent for an absent or empty phone; other texts come back unchanged.
receipt_text receipt_format_phone(const receipt_text& phone);
