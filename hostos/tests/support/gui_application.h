#pragma once

#include <QApplication>

// The one application object of the test process, on the offscreen platform so that no display is
// needed. Made on first use, on the main thread that runs the tests.
inline QApplication* guiApplication()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    if (QCoreApplication::instance())
        return nullptr;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "hostos_tests";
    static char* argv[] = { name, nullptr };
    static QApplication application(argc, argv);
    return &application;
}
