/*
 * Gets the hostos tests' QApplication from testsupport, naming it "hostos_tests".
 */
#pragma once

#include <testsupport/gui_application.h>

inline QApplication* guiApplication()
{
    return testsupport::guiApplication("hostos_tests");
}
