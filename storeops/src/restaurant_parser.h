/*
 * Declares the reading of a receipt_restaurant from a parsed cJSON object.
 */
#pragma once

#include "restaurant.h"

#include <cjson/cJSON.h>

receipt_restaurant receipt_read_restaurant(const cJSON* object);
