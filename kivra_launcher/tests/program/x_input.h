#pragma once

#include <QPoint>

struct _XDisplay;

namespace launcher_program {

// Input for a window of the X display named by DISPLAY, sent through the X server as core key and pointer
// events (XSendEvent), so that the program under test reads them from its connection as it reads a
// user's. Points are root coordinates.
class XInput
{
public:
    XInput();
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool ok() const { return display_ != nullptr; }
    // Presses and releases the key of the X key symbol (X11/keysym.h) in the window.
    void key(unsigned long window, unsigned long keysym);
    // Presses the left button at `from`, moves to `to` in steps and releases it there.
    void drag(unsigned long window, const QPoint& windowOrigin, const QPoint& from, const QPoint& to);

    // The window that has the input focus (0 for none), and taking it away from every window.
    unsigned long focus() const;
    void clearFocus();

private:
    _XDisplay* display_ = nullptr;
};

} // namespace launcher_program
