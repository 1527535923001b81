// The main program's windows in process on a private X server with a window manager (icewm), where
// geometry, maximising and the notification area are real; built with KIVRA_BARE_X, on a private X
// server with no window manager at all. The engine starts as the program starts it: the "kivra" scheme
// and the switches before QApplication exists, without GPU.
#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"
#include "kivra/kivra_main.h"
#include "main_window/desktop_look.h"
#include "message/main_window_msg.h"

#include <testsupport/engine_switches.h>
#include <testsupport/window_manager_display.h>

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#ifdef KIVRA_BARE_X
const char* const window_test::desktopName = "bare-x";
constexpr auto kManager = testsupport::WindowManagerDisplay::Manager::None;
#else
const char* const window_test::desktopName = "icewm";
constexpr auto kManager = testsupport::WindowManagerDisplay::Manager::IceWm;
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    testsupport::WindowManagerDisplay display(kManager);
    if (!display.isRunning()) {
        std::fprintf(stderr, "no window manager display: %s\n", qPrintable(display.error()));
        return 1;
    }
    qputenv("DISPLAY", display.displayName().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    testsupport::useEngineWithoutGpu();
    // The tray icon docks through the window manager's X11 notification area, not a desktop bus.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");

    app_global::cefInitializer()->ExecuteSecondaryProcess();
    int result = 1;
    {
        // The application lets go of the display before the display goes.
        QApplication app(argc, argv);
        kivra::initResources();
        message::registerMainWindowMsgType();
        result = RUN_ALL_TESTS();
    }
    return result;
}
