/*
 * The restaurant a receipt is printed for, reduced to its name.
 */
#pragma once

#include "utility.h"

struct receipt_restaurant
{
    receipt_text name;
};
