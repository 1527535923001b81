/*
 * Creates the process's single QCoreApplication on first call. argc and argv are static because Qt
 * keeps using them for the application's lifetime.
 */
#include "support/core_application.h"

#include <QCoreApplication>
#include <QTemporaryDir>

void ensureCoreApplication()
{
    static int argc = 1;
    static char name[] = "storeops_tests";
    static char* argv[] = { name, nullptr };
    static QTemporaryDir dataHome;
    if (QCoreApplication::instance())
        return;
    // The variable is set before the application exists, so the application data ends up in the
    // temporary folder.
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    new QCoreApplication(argc, argv);
}
