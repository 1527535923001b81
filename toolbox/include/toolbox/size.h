#pragma once

namespace toolbox::utility_structs {

// A web dialog's width and height, kept in JSON as an object {"width", "height"}.
struct Size
{
    int width = 300;
    int height = 500;
};

} // namespace toolbox::utility_structs
