#pragma once

#include <toolbox/utility_structs/window_info.h>

#include <QRect>

namespace storeops {

// The default main window, 1008 × 665 or the screen's size when smaller, centred on the screen.
toolbox::utility_structs::WindowInfo centredDefaultWindow(const QRect& screen);

} // namespace storeops
