#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>

// Runs the event loop until the condition holds or the time is up; says whether it came to hold.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Lets queued work run for a while, whatever it does.
inline void runEvents(int ms)
{
    waitUntil([] { return false; }, ms);
}

// A mouse event at a global position, delivered the way the application delivers it: through the
// event filters, and on to the parents while nobody accepts it.
inline void sendMouse(QWidget* target, QEvent::Type type, const QPoint& global,
    Qt::MouseButton button = Qt::NoButton, Qt::MouseButtons buttons = Qt::NoButton)
{
    const QPoint local = target->mapFromGlobal(global);
    const QPoint inWindow = target->window()->mapFromGlobal(global);
    QMouseEvent event(type, local, inWindow, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

inline void hoverMove(QWidget* target, const QPoint& global)
{
    sendMouse(target, QEvent::MouseMove, global);
}

inline void press(QWidget* target, const QPoint& global)
{
    sendMouse(target, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
}

inline void drag(QWidget* target, const QPoint& global)
{
    sendMouse(target, QEvent::MouseMove, global, Qt::NoButton, Qt::LeftButton);
}

inline void release(QWidget* target, const QPoint& global)
{
    sendMouse(target, QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton);
}

inline void doubleClick(QWidget* target, const QPoint& global)
{
    press(target, global);
    release(target, global);
    sendMouse(target, QEvent::MouseButtonDblClick, global, Qt::LeftButton, Qt::LeftButton);
    release(target, global);
}

inline void sendHover(QWidget* target, QEvent::Type type)
{
    const QPoint centre = target->rect().center();
    QHoverEvent event(type, centre, centre);
    QApplication::sendEvent(target, &event);
}
