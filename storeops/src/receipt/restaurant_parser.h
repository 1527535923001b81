#pragma once

#include "receipt/restaurant.h"

class receipt_json_reader;

// Reads the restaurant object at the reader's cursor.
receipt_restaurant receipt_read_restaurant(receipt_json_reader& reader);
