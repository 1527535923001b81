#include "receipt/restaurant_parser.h"

receipt_restaurant receipt_read_restaurant(const cJSON* object)
{
    receipt_restaurant restaurant;
    restaurant.name = receipt_read_text(object, "name");
    return restaurant;
}
