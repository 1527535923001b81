#pragma once

#include <QString>

namespace hostos::print {

// Every /sys and /dev path that the device scans and the printing-class path open goes through here,
// so that a test can point them at a fixture tree laid out like the file system root. In a fixture
// tree a FIFO stands in for a character device. Safe to call from any thread.
class DeviceRoot
{
public:
    // An empty root means the real file system.
    static void set(const QString& root);
    // `absolutePath` (such as "/sys/class/usbmisc") below the current root.
    static QString path(const QString& absolutePath);
    static bool isFixture();
};

} // namespace hostos::print
