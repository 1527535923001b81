#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

// The page window of a frameless browser dialog: its one child that is a window of its own.
inline QWidget* popupOf(const QWidget& dialog)
{
    for (QWidget* child : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            return child;
    }
    return nullptr;
}

inline QLabel* mainAreaOf(const QWidget& dialog)
{
    return dialog.findChild<QLabel*>(QStringLiteral("main_widget"));
}

// The main area's rectangle in global coordinates, where the popup belongs.
inline QRect globalMainArea(const QWidget& dialog)
{
    const QLabel* area = mainAreaOf(dialog);
    return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
}

// The timer that makes the popup follow a moving dialog.
inline QTimer* followTimerOf(const QWidget& dialog)
{
    for (QTimer* timer : dialog.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->interval() == 30)
            return timer;
    }
    return nullptr;
}
