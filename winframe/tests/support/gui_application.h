#pragma once

#include <testsupport/gui_application.h>

#include <unistd.h>

// The test process's offscreen application (where showMaximized() takes the whole screen), made ready
// for a web view in a window.
inline QApplication* guiApplication()
{
    return testsupport::guiApplication("winframe_tests", [] {
        // A web view in a window needs these before the application exists; they cost the other tests
        // nothing. Chromium's GPU process and its sandbox have nothing to run on here.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        qputenv("QT_QUICK_BACKEND", "software");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); // Chromium refuses to sandbox as root
    });
}
