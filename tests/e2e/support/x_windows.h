#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace e2e {

// Top-level windows of the X display in DISPLAY as `xwininfo` and `xprop` report them. The run has no
// window manager, so a program's windows are children of the root window and their geometry is the
// one the program asked for.
struct XWindow
{
    std::string id;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    pid_t pid = 0;
};

struct ScreenSize
{
    int width = 0;
    int height = 0;
};

ScreenSize screenSize();

// The mapped top-level windows of these processes.
std::vector<XWindow> viewableWindows(const std::set<pid_t>& pids);

// True when the window sits in the middle of the screen (to a pixel, for odd differences).
bool isCentred(const XWindow& window, const ScreenSize& screen);

std::string describe(const std::vector<XWindow>& windows);

} // namespace e2e
