#include "x11_desktop.h"

#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QVector>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>

namespace winframe {

struct X11Desktop::Connection
{
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t compositorSelection = 0; // _NET_WM_CM_S<screen>
    xcb_atom_t netWmState = 0;
    xcb_atom_t skipTaskbar = 0;
    xcb_atom_t skipPager = 0;
    uint8_t selectionNotify = 0; // the response type of XFixes' selection notices
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_atom_t atom(const QByteArray& name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection,
                xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
                nullptr),
            &std::free);
        return reply ? reply->atom : 0;
    }

    // Waits until the server has dealt with every request sent before: Qt's own connection maps the
    // window next, and must find the state this one set.
    void sync() const
    {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
};

X11Desktop* X11Desktop::instance()
{
    // Goes with the application object; a later application (the tests make several) gets its own.
    static QPointer<X11Desktop> desktop;
    if (!desktop)
        desktop = new X11Desktop;
    return desktop;
}

X11Desktop::X11Desktop()
{
    setParent(QCoreApplication::instance());
    if (QGuiApplication::platformName() == QLatin1String("xcb") && connectToDisplay())
        updateCompositing();
}

X11Desktop::~X11Desktop()
{
    delete x_;
}

bool X11Desktop::connectToDisplay()
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    x_ = new Connection;
    x_->connection = connection;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        delete x_;
        x_ = nullptr;
        return false;
    }
    x_->root = screens.data->root;
    x_->compositorSelection = x_->atom("_NET_WM_CM_S" + QByteArray::number(screen));
    x_->netWmState = x_->atom("_NET_WM_STATE");
    x_->skipTaskbar = x_->atom("_NET_WM_STATE_SKIP_TASKBAR");
    x_->skipPager = x_->atom("_NET_WM_STATE_SKIP_PAGER");

    // XFixes tells when the selection's owner changes: a compositing manager started or ended.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        std::free(xcb_xfixes_query_version_reply(connection,
            xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr));
        x_->selectionNotify = static_cast<uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        xcb_xfixes_select_selection_input(connection, x_->root, x_->compositorSelection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(connection);
        x_->notifier
            = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
        connect(x_->notifier.get(), &QSocketNotifier::activated, this, &X11Desktop::readEvents);
    }
    return true;
}

void X11Desktop::readEvents()
{
    bool ownerChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->connection)) {
        if ((event->response_type & 0x7f) == x_->selectionNotify)
            ownerChanged = true;
        std::free(event);
    }
    if (ownerChanged)
        updateCompositing();
}

void X11Desktop::updateCompositing()
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(
            x_->connection, xcb_get_selection_owner(x_->connection, x_->compositorSelection), nullptr),
        &std::free);
    const bool compositing = reply && reply->owner != XCB_NONE;
    readQueuedLater();
    if (compositing == compositing_)
        return;
    compositing_ = compositing;
    emit compositingChanged(compositing);
}

void X11Desktop::keepOutOfTaskbar(QWidget* window)
{
    if (!x_ || !window)
        return;
    window->installEventFilter(this);
    if (window->isVisible())
        markSkipTaskbar(static_cast<unsigned int>(window->winId()), true);
}

bool X11Desktop::eventFilter(QObject* watched, QEvent* event)
{
    // The show event comes before the window is mapped: the state is set while the window manager
    // still reads it from the window, and Qt adds its own states to it when it maps the window.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow())
            markSkipTaskbar(static_cast<unsigned int>(widget->winId()), false);
    }
    return QObject::eventFilter(watched, event);
}

void X11Desktop::markSkipTaskbar(unsigned int window, bool mapped)
{
    const xcb_atom_t states[] = { x_->skipTaskbar, x_->skipPager };
    if (mapped) {
        // A mapped window's state belongs to the window manager: ask it (EWMH's _NET_WM_STATE message).
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = x_->netWmState;
        message.data.data32[0] = 1; // _NET_WM_STATE_ADD
        message.data.data32[1] = states[0];
        message.data.data32[2] = states[1];
        message.data.data32[3] = 1; // from an application
        xcb_send_event(x_->connection, 0, x_->root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        xcb_flush(x_->connection);
        return;
    }
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(x_->connection,
            xcb_get_property(x_->connection, 0, window, x_->netWmState, XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    QVector<xcb_atom_t> atoms;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* present = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        atoms = QVector<xcb_atom_t>(present, present + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (xcb_atom_t state : states) {
        if (!atoms.contains(state))
            atoms.append(state);
    }
    xcb_change_property(x_->connection, XCB_PROP_MODE_REPLACE, window, x_->netWmState, XCB_ATOM_ATOM, 32,
        static_cast<uint32_t>(atoms.size()), atoms.constData());
    x_->sync();
    readQueuedLater();
}

void X11Desktop::readQueuedLater()
{
    // Waiting for a reply may have read an event off the socket into the connection's queue, where the
    // socket notifier no longer sees it.
    QMetaObject::invokeMethod(this, &X11Desktop::readEvents, Qt::QueuedConnection);
}

} // namespace winframe
