// Every test process starts the engine as a browser program does: the secondary-process step (which
// registers the schemes) before QApplication, offscreen, without GPU.
#include "test_engine.h"

#include <testsupport/engine_switches.h>

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::useEngineWithoutGpu();

    pageshell_test::TestInitializer start;
    start.ExecuteSecondaryProcess();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
