// The main program's engine starts as the program starts it: the application registers the "kivra"
// scheme and adds its switches before QApplication exists; offscreen, without GPU, and with every host
// name but loopback unresolvable, so that no lookup leaves the machine.
#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"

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
    testsupport::useEngineWithoutGpu("--host-resolver-rules=\"MAP nx.test ~NOTFOUND\"");

    app_global::cefInitializer()->ExecuteSecondaryProcess();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
