#pragma once

#include "toolbox/utility_structs/record_fields.h"

namespace toolbox::utility_structs {

// A web dialog's width and height, kept in JSON as an object {"width", "height"}.
struct Size
{
    int width = 300;
    int height = 500;
};

inline const auto sizeFields = std::make_tuple(field("width", &Size::width), field("height", &Size::height));

} // namespace toolbox::utility_structs
