/*
 * Checks that centredDefaultWindow centres the default 1008x665 window on a screen with integer
 * halving, e.g. (1920 - 1008) / 2 = 456 and (1080 - 665) / 2 = 207.5 truncated to 207. A smaller
 * screen gets the whole screen and an empty rect gets all zeros, never maximized, at zoom 100.
 */
#include "profile/window_placement.h"

#include <gtest/gtest.h>

TEST(DefaultWindow, CentredOnThePrimaryScreen)
{
    struct Case
    {
        QRect screen;
        int x, y, width, height;
    };
    const Case cases[] = {
        { QRect(0, 0, 1366, 768), 179, 51, 1008, 665 },
        { QRect(0, 0, 1920, 1080), 456, 207, 1008, 665 },
        // A screen smaller than the window: the window takes the whole screen.
        { QRect(0, 0, 800, 600), 0, 0, 800, 600 },
        { QRect(), 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        const auto window = storeops::centredDefaultWindow(c.screen);
        // The screen width names the failing case in the message.
        EXPECT_EQ(window.x, c.x) << c.screen.width();
        EXPECT_EQ(window.y, c.y) << c.screen.width();
        EXPECT_EQ(window.width, c.width) << c.screen.width();
        EXPECT_EQ(window.height, c.height) << c.screen.width();
        EXPECT_FALSE(window.maximize);
        EXPECT_EQ(window.zoom_level, 100);
    }
}
