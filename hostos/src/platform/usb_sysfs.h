#pragma once

#include "hostos/print/print_servics.h"

#include <QList>
#include <QString>

namespace hostos::platform {

// USB devices as sysfs (below the device root) shows them.
class UsbSysfs
{
public:
    struct PrinterInterface
    {
        int lpNumber = 0; // N of /dev/usb/lpN
        int vendorId = 0;
        int productId = 0;
        QString serial; // the device's serial number, or its port path (such as "1-1.2") without one
        QString portName; // "usb/lpN"
    };

    // /sys/bus/usb/devices/*/idVendor and idProduct, by device name.
    static QList<print::PrintServics::LibusbDevice> presentDevices();

    // /sys/class/usbmisc/lp*, with the ids and serial of the USB device each belongs to, by lp number.
    static QList<PrinterInterface> printerInterfaces();

    // Whether /sys/class/tty/<name>/device lies below a USB device.
    static bool isUsbTty(const QString& ttyName);
};

} // namespace hostos::platform
