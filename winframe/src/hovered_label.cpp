/*
 * Turns events into two flags. Presses on the label itself set pressed_ and the hand cursor.
 * Hovers and presses on the other objects it filters (the title-area widgets) set
 * titleWidgetActive_. On a hover move over the label, updateCursor merges both flags into one
 * cursor, with the arrow taking precedence over the hands.
 */
#include "hovered_label.h"

#include <QEvent>

namespace winframe {

HoveredLabel::HoveredLabel(QWidget* parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_Hover);
    // Filtering its own events lets one eventFilter see both the label's events (obj == this) and
    // the title widgets' ones.
    installEventFilter(this);
}

bool HoveredLabel::eventFilter(QObject* obj, QEvent* event)
{
    // A release or hover leave on a title widget clears the flag, so the hand returns at the
    // label's next hover move.
    if (obj != this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::HoverEnter:
            titleWidgetActive_ = true;
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::HoverLeave:
            titleWidgetActive_ = false;
            break;
        default:
            break;
        }
        return QLabel::eventFilter(obj, event);
    }

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        pressed_ = true;
        setCursor(Qt::ClosedHandCursor);
        break;
    case QEvent::MouseButtonRelease:
        pressed_ = false;
        setCursor(Qt::OpenHandCursor);
        break;
    case QEvent::HoverMove:
        updateCursor();
        break;
    default:
        break;
    }
    return QLabel::eventFilter(obj, event);
}

void HoveredLabel::updateCursor()
{
    if (titleWidgetActive_)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(pressed_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

} // namespace winframe
