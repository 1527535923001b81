/*
 * Puts synthetic key and pointer events into one window through the X server. Each helper
 * zero-fills an XEvent, sets the fields that event type reads and sends it with XSendEvent, which
 * the server marks as sent. The public methods then call XSync, so every event has reached the
 * server before they return. XInput owns the display connection, opened from DISPLAY in the
 * constructor; ok() reports whether that open worked, and each other method needs it to have.
 */
#include "program/x_input.h"

#include <X11/Xlib.h>

namespace launcher_program {

namespace {

// Fills the header shared by all event types; the server marks any event delivered by XSendEvent
// as sent anyway.
void fill(XAnyEvent& any, Display* display, Window window)
{
    any.display = display;
    any.window = window;
    any.send_event = True;
}

void sendKey(Display* display, Window window, int type, unsigned int keycode)
{
    XEvent event {};
    event.xkey.type = type;
    fill(event.xany, display, window);
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.time = CurrentTime;
    event.xkey.keycode = keycode;
    event.xkey.same_screen = True;
    // Propagation is on, and the mask matches the type, so press and release reach whoever
    // selected that kind of key event.
    XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
}

void sendPointer(
    Display* display, Window window, const QPoint& origin, int type, const QPoint& at, unsigned int state)
{
    XEvent event {};
    fill(event.xany, display, window);
    event.type = type;
    XButtonEvent& button = event.xbutton;
    button.root = DefaultRootWindow(display);
    button.time = CurrentTime;
    // Window-relative position is the root point minus the window's origin: origin (100,100) and
    // at (150,120) give x 50, y 20.
    button.x = at.x() - origin.x();
    button.y = at.y() - origin.y();
    button.x_root = at.x();
    button.y_root = at.y();
    button.state = state;
    button.button = Button1;
    button.same_screen = True;
    // Motion events share the union with button events, so the hint flag and state are written
    // through the motion view.
    if (type == MotionNotify) {
        event.xmotion.is_hint = NotifyNormal;
        event.xmotion.state = state;
    }
    // A press and a release each get their own mask; any other type is motion and goes to clients
    // that asked for plain or button-held motion.
    const long mask = type == ButtonPress ? ButtonPressMask
        : type == ButtonRelease           ? ButtonReleaseMask
                                          : ButtonMotionMask | PointerMotionMask;
    XSendEvent(display, window, True, mask, &event);
}

} // namespace

XInput::XInput()
    : display_(XOpenDisplay(nullptr))
{
}

XInput::~XInput()
{
    if (display_)
        XCloseDisplay(display_);
}

void XInput::key(unsigned long window, unsigned long keysym)
{
    // A keysym with no key on the current keyboard map gives keycode 0.
    const unsigned int keycode = XKeysymToKeycode(display_, keysym);
    sendKey(display_, window, KeyPress, keycode);
    sendKey(display_, window, KeyRelease, keycode);
    XSync(display_, False);
}

void XInput::drag(unsigned long window, const QPoint& windowOrigin, const QPoint& from, const QPoint& to)
{
    // The pointer first moves to the start, so the press lands where the drag begins.
    sendPointer(display_, window, windowOrigin, MotionNotify, from, 0);
    sendPointer(display_, window, windowOrigin, ButtonPress, from, 0);
    constexpr int kSteps = 6;
    // From (0,0) to (60,30), the six steps pass (10,5), (20,10) and so on up to (60,30). The
    // button mask says Button1 is held while the pointer moves.
    for (int step = 1; step <= kSteps; ++step)
        sendPointer(
            display_, window, windowOrigin, MotionNotify, from + (to - from) * step / kSteps, Button1Mask);
    // The state is the one from before the event, so the release still shows the button held.
    sendPointer(display_, window, windowOrigin, ButtonRelease, to, Button1Mask);
    XSync(display_, False);
}

unsigned long XInput::focus() const
{
    Window window = None;
    int revertTo = 0;
    XGetInputFocus(display_, &window, &revertTo);
    // PointerRoot, where focus follows the pointer, is reported as 0, the same as None.
    return window == PointerRoot ? 0 : window;
}

void XInput::clearFocus()
{
    XSetInputFocus(display_, None, RevertToNone, CurrentTime);
    XSync(display_, False);
}

} // namespace launcher_program
