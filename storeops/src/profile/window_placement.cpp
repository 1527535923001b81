/*
 * Builds the default main window for a screen: the default size clamped to the screen, centred,
 * not maximised, at zoom 100.
 */
#include "profile/window_placement.h"

#include <algorithm>

namespace storeops {

namespace {
constexpr int kDefaultWidth = 1008;
constexpr int kDefaultHeight = 665;
constexpr int kDefaultZoom = 100;
} // namespace

toolbox::utility_structs::WindowInfo centredDefaultWindow(const QRect& screen)
{
    toolbox::utility_structs::WindowInfo window;
    window.width = std::min(kDefaultWidth, screen.width());
    window.height = std::min(kDefaultHeight, screen.height());
    // Offsets are from the screen's top-left and ignore its own position: 1366×768 gives 1008×665
    // at (179, 51).
    window.x = (screen.width() - window.width) / 2;
    window.y = (screen.height() - window.height) / 2;
    window.maximize = false;
    window.zoom_level = kDefaultZoom;
    return window;
}

} // namespace storeops
