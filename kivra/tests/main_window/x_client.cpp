/*
 * Keeps one xcb connection to the display, opened by the constructor and closed by the destructor,
 * so the tests can read window properties as a task bar or window switcher would, and can act as a
 * compositing manager. The constructor finds the root window of the screen that xcb_connect
 * reports. Property reads intern their atom on demand, then send a request and wait for its reply.
 * skipsTaskbar and icon both build on cardinals. dropCompositorSelection destroys the window that
 * takeCompositorSelection made, so it must come after it.
 */
#include "main_window/x_client.h"

#include <QtGlobal>

#include <cstdlib>
#include <memory>

namespace window_test {
namespace {

// xcb hands back malloc'd replies that the caller must free; holding them with std::free as the
// deleter releases them on every return path.
template <typename T> using XReply = std::unique_ptr<T, decltype(&std::free)>;

} // namespace

XClient::XClient()
    : connection_(xcb_connect(nullptr, &screen_))
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Advances past the screens before the one xcb_connect named; for example, a display ":0.1"
    // sets screen_ to 1 and takes one step.
    for (int i = 0; i < screen_; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
}

XClient::~XClient()
{
    xcb_disconnect(connection_);
}

xcb_atom_t XClient::atom(const char* name) const
{
    XReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(qstrlen(name)), name), nullptr),
        &std::free);
    // A failed request gives a null reply, and 0 (no atom) is returned then.
    return reply ? reply->atom : 0;
}

QVector<uint32_t> XClient::cardinals(xcb_window_t window, const char* property, xcb_atom_t type) const
{
    // Long enough for a 64-pixel icon with its size.
    constexpr uint32_t kMostValues = 2 + 64 * 64;
    // The length is counted in 32-bit units, so this asks for at most 4098 values.
    XReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_,
            xcb_get_property(connection_, 0, window, atom(property), type, 0, kMostValues), nullptr),
        &std::free);
    // An absent property comes back with format 0, so it also yields an empty vector here.
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so dividing by 4 gives the value count; for example, 16392
    // bytes give 4098 values.
    return QVector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

QByteArray XClient::text(xcb_window_t window, const char* property) const
{
    XReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_,
            xcb_get_property(connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr),
        &std::free);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
        xcb_get_property_value_length(reply.get()));
}

bool XClient::skipsTaskbar(xcb_window_t window) const
{
    return cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM).contains(atom("_NET_WM_STATE_SKIP_TASKBAR"));
}

QImage XClient::icon(xcb_window_t window) const
{
    // Width, height, then that many ARGB pixels, row by row (EWMH).
    const QVector<uint32_t> values = cardinals(window, "_NET_WM_ICON", XCB_ATOM_CARDINAL);
    if (values.size() < 2)
        return {};
    const int width = static_cast<int>(values[0]);
    const int height = static_cast<int>(values[1]);
    // Guards the reads below against a short reply; a first image of 128×128 needs 16386 values,
    // but cardinals caps the read at 4098, so such an icon gives a null image.
    if (width <= 0 || height <= 0 || values.size() < 2 + width * height)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, values[2 + y * width + x]);
    }
    return image;
}

void XClient::takeCompositorSelection()
{
    owner_ = xcb_generate_id(connection_);
    // A 1×1 input-only window that is never mapped, made only to own the selection.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, owner_, root_, -10, -10, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // For example, screen 0 gives "_NET_WM_CM_S0".
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen_);
    xcb_set_selection_owner(connection_, owner_, atom(name.constData()), XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

void XClient::dropCompositorSelection()
{
    // The X server clears a selection's owner when its window is destroyed.
    xcb_destroy_window(connection_, owner_);
    xcb_flush(connection_);
}

} // namespace window_test
