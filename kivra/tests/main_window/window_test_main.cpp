// The main program's windows in process, offscreen: the engine starts as the program starts it (the
// "kivra" scheme and the switches before QApplication exists), without GPU, and the program's images and
// message type are registered as its start-up registers them.
#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"
#include "kivra/kivra_main.h"
#include "message/main_window_msg.h"

#include <gtest/gtest.h>
#include <testsupport/engine_switches.h>

#include <QApplication>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::useEngineWithoutGpu();

    app_global::cefInitializer()->ExecuteSecondaryProcess();
    QApplication app(argc, argv);
    kivra::initResources();
    message::registerMainWindowMsgType();
    return RUN_ALL_TESTS();
}
