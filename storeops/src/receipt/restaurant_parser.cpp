/*
 * Fills a receipt_restaurant from a JSON object by walking its members. Only the text of the
 * "name" key is kept.
 */
#include "receipt/restaurant_parser.h"

#include "receipt/json_reader.h"

namespace {

enum RestaurantKey { name };
const std::array<std::string_view, 1> restaurantKeys { "name" };

} // namespace

receipt_restaurant receipt_read_restaurant(receipt_json_reader& reader)
{
    receipt_restaurant restaurant;
    receipt_json_keys keys(restaurantKeys);
    reader.members([&](std::string_view key) {
        if (keys.first(key) == name)
            restaurant.name = reader.text();
    });
    return restaurant;
}
