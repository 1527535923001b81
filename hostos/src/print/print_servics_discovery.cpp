/*
 * Lists the host's serial port nodes and USB devices, and finds the USB printers the kernel's
 * printer driver registered, reading device nodes and sysfs. registeredUsbPrintSupportPrinters
 * builds the one map, keyed by lp number, that the list, the default printer and the service check
 * all read.
 */
#include "hostos/print/print_servics.h"

#include "platform/device_nodes.h"
#include "platform/usb_sysfs.h"
#include "print/usb_instance_id.h"

#include <fcntl.h>

namespace hostos::print {

QList<QString> PrintServics::availablePortList()
{
    return platform::DeviceNodes::presentPorts();
}

QList<PrintServics::LibusbDevice> PrintServics::allUsbDevice()
{
    return platform::UsbSysfs::presentDevices();
}

// Virtual only when the name starts with "tty", names a port node, and sysfs shows that tty sits
// on a USB device.
bool PrintServics::isVirtualCOMPort(const QString& portName)
{
    return portName.startsWith(QLatin1String("tty")) && platform::DeviceNodes::isPortName(portName)
        && platform::UsbSysfs::isUsbTty(portName);
}

bool PrintServics::isVirtualCOMPortConnected(const QString& portName)
{
    // Connected means only that the node opens read-write without blocking; nothing is written to
    // it.
    return portName.startsWith(QLatin1String("tty"))
        && platform::DeviceNodes::openPort(portName, O_RDWR | O_NONBLOCK).isValid();
}

QMap<int, PrintServics::UsbPrintSupportPrinter> PrintServics::registeredUsbPrintSupportPrinters()
{
    QMap<int, UsbPrintSupportPrinter> printers;
    for (const platform::UsbSysfs::PrinterInterface& found : platform::UsbSysfs::printerInterfaces()) {
        // The instance id text joins vendor, product and serial, so two printers of one model
        // differ only by their serial.
        const UsbInstanceId id { found.vendorId, found.productId, found.serial };
        // QMap::insert replaces, so a second interface with the same lp number keeps only the last
        // one found.
        printers.insert(
            found.lpNumber, UsbPrintSupportPrinter { found.vendorId, found.productId, id.toText() });
    }
    return printers;
}

QList<PrintServics::UsbPrintSupportPrinter> PrintServics::collectUsbPrintSupportPrinters()
{
    return registeredUsbPrintSupportPrinters().values();
}

bool PrintServics::defaultUsbPrinter(UsbPrintSupportPrinter& printer)
{
    const QMap<int, UsbPrintSupportPrinter> printers = registeredUsbPrintSupportPrinters();
    if (printers.isEmpty())
        return false;
    // QMap orders its keys ascending, so the default is the printer with the lowest lp number, lp0
    // before lp1.
    printer = printers.first();
    return true;
}

bool PrintServics::hasUsbPrinteService()
{
    // Only whether a printer exists matters here; the printer found is dropped.
    UsbPrintSupportPrinter scratch;
    return defaultUsbPrinter(scratch);
}

} // namespace hostos::print
