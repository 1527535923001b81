/*
 * Makes one QCoreApplication if none exists; argc and argv are static because Qt needs them valid
 * for its lifetime.
 */
#include "core_application.h"

#include <QCoreApplication>

void ensureCoreApplication()
{
    static int argc = 1;
    static char name[] = "storeops_tests";
    static char* argv[] = { name, nullptr };
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}
