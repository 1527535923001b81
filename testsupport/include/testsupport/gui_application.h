#pragma once

#include <QApplication>

namespace testsupport {

// The one application object of the test process, on the offscreen platform so that no display is
// needed. Made on first use, on the main thread that runs the tests; null when a non-GUI application
// exists already. `name` is the program's name, a string literal; `prepare`, if given, runs just before
// the application is made, for settings that must come first. The application is never destroyed:
// gtest's main returns before it could be, and a static one would go after the statics of Qt Multimedia
// that its sound objects still need.
inline QApplication* guiApplication(const char* name, void (*prepare)() = nullptr)
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    if (QCoreApplication::instance())
        return nullptr;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (prepare)
        prepare();
    static int argc = 1;
    static char* argv[] = { const_cast<char*>(name), nullptr };
    return new QApplication(argc, argv);
}

} // namespace testsupport
