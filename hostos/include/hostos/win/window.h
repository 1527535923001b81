#pragma once

class QWidget;

namespace hostos::win {

// Asks the desktop to draw the user's attention to the window (taskbar button, urgency hint) until the
// window is activated; a null window or the active window is left alone. GUI thread only.
void flashTaskbar(QWidget* window);

} // namespace hostos::win
