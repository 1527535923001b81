#pragma once

#include <QApplication>

#include <unistd.h>

// The one application object of the test process, on the offscreen platform so that no display is
// needed, where showMaximized() takes the whole screen. Made on first use on the thread that runs the
// tests and never destroyed: gtest's main returns before it could be.
inline QApplication* guiApplication()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    if (QCoreApplication::instance())
        return nullptr;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A web view in a window needs these before the application exists; they cost the other tests
    // nothing. Chromium's GPU process and its sandbox have nothing to run on here.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); // Chromium refuses to sandbox as root
    static int argc = 1;
    static char name[] = "winframe_tests";
    static char* argv[] = { name, nullptr };
    return new QApplication(argc, argv);
}
