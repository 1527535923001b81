#pragma once

#include "hostos/print/write_limit.h"
#include "platform/unique_fd.h"

#include <QList>
#include <QString>

#include <chrono>

namespace hostos::platform {

// Printer and serial port nodes under /dev (below the device root).
class DeviceNodes
{
public:
    // Only these names ever become /dev paths: lpN, usb/lpN, ttySN, ttyUSBN, ttyACMN.
    static bool isPortName(const QString& name);

    // The port nodes present, lp, usb/lp, ttyS, ttyUSB, ttyACM, each kind by number.
    static QList<QString> presentPorts();

    // Opens /dev/<port name> with `flags` plus O_NOCTTY|O_CLOEXEC, never creating anything. The node
    // must be a character device (a FIFO stands in for one in a fixture tree); otherwise, and for a
    // name that is not a port name, the result is invalid.
    static UniqueFd openPort(const QString& portName, int flags);

    // Writes every byte to a non-blocking descriptor, waiting while the device is busy; false on a
    // write error, when the device takes nothing for `stallTimeout`, or once `limit` is over (then
    // nothing more is written). Every write the device takes tells the limit.
    static bool writeAll(int fd, const char* data, int length, std::chrono::milliseconds stallTimeout,
        const print::WriteLimit& limit);
};

} // namespace hostos::platform
