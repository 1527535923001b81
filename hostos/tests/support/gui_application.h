#pragma once

#include <QApplication>

// The one application object of the test process, on the offscreen platform so that no display is
// needed. Made on first use, on the main thread that runs the tests. It is never destroyed: gtest's
// main returns before it could be, and a static one would go after the statics of Qt Multimedia that
// its sound objects still need.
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
    return new QApplication(argc, argv);
}
