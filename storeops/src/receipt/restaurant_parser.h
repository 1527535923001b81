#pragma once

#include "receipt/restaurant.h"

#include <cjson/cJSON.h>

receipt_restaurant receipt_read_restaurant(const cJSON* object);
