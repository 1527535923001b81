/*
 * Requests taskbar attention for a window, doing nothing for a null or already active window or
 * when the application is not a QApplication.
 */
#include "hostos/win/window.h"

#include <QApplication>
#include <QWidget>

namespace hostos::win {

void flashTaskbar(QWidget* window)
{
    if (!window || window->isActiveWindow() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QApplication::alert(window);
}

} // namespace hostos::win
