#pragma once

#include <QRect>
#include <QString>

class QWidget;

// Desktop services. The clipboard, screen and widget functions go through Qt: they belong on the GUI
// thread and need a QGuiApplication (QApplication for the widget function); without one they report
// failure. The two openers start the desktop's opener, xdg-open, as hostos::win::startProgram starts
// programs, from any thread.
namespace hostos::sys {

// Activates and raises the widget's window; false for a null widget.
bool changeWndToForeground(QWidget* widget);

// The clipboard's text; empty without a clipboard.
QString clipboardData();
// False without a clipboard.
bool setClipboardData(const QString& text);

// Opens an http or https address in the default browser. Anything else (other schemes, local files,
// bare paths, text that is not a strict URL or has no host) is refused with false, since the address
// may come from a web page. True when the opener was started.
bool launchDefaultBrowser(const QString& address);

// Opens a file with its default program, but only a file inside the application's own folders
// (the program folder, $XDG_DATA_HOME/Dumel/Kivra) once links are resolved.
bool openFileByDefaultExe(const QString& path);

// The primary screen's geometry; QRect() (width and height 0) without a screen.
QRect screenResolution();

} // namespace hostos::sys
