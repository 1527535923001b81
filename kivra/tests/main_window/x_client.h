#pragma once

#include <QByteArray>
#include <QImage>
#include <QVector>

#include <xcb/xcb.h>

namespace window_test {

// The test's own connection to the display, as a task bar, a window switcher or a compositing manager
// would look at the windows.
class XClient
{
public:
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    xcb_atom_t atom(const char* name) const;
    // The property's 32-bit values; empty when the window has none of that type.
    QVector<uint32_t> cardinals(xcb_window_t window, const char* property, xcb_atom_t type) const;
    QByteArray text(xcb_window_t window, const char* property) const;
    bool skipsTaskbar(xcb_window_t window) const;
    // The first image of the window's _NET_WM_ICON, the icon a task bar shows; null without one.
    QImage icon(xcb_window_t window) const;

    // Announces a compositing manager as one does: by owning the screen's _NET_WM_CM_S selection.
    void takeCompositorSelection();
    // The compositing manager ends: its window goes, and the selection with it.
    void dropCompositorSelection();

    xcb_window_t root() const { return root_; }

private:
    int screen_ = 0;
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t owner_ = 0;
};

} // namespace window_test
