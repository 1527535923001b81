// The engine starts as the browser programs start it: the application registers its scheme and adds
// its switches before QApplication exists; offscreen, without GPU.
#include "cefapp_engine.h"

#include <gtest/gtest.h>
#include <testsupport/engine_switches.h>

#include <QApplication>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::useEngineWithoutGpu();

    cefapp_test::CefAppInitializer start;
    start.ExecuteSecondaryProcess();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
