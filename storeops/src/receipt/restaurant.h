/*
 * A restaurant as a receipt needs it: its name text only.
 */
#pragma once

#include "receipt/utility.h"

struct receipt_restaurant
{
    receipt_text name;
};
