#pragma once

#include "hostos/print/print_servics.h"
#include "toolbox/utility_structs/printer_info.h"

#include <QList>

namespace storeops {

// Where the printer registry finds the printers present now. Called on the printer monitor's thread
// and the agent's request thread, possibly at once; each call may block on devices, the spooler and
// the network.
class PrinterDiscoveryIF
{
public:
    virtual ~PrinterDiscoveryIF() = default;

    // Printers that the kernel's USB printing-class driver serves, in lp order.
    virtual QList<hostos::print::PrintServics::UsbPrintSupportPrinter> usbPrintSupportPrinters() = 0;
    // The USB devices that count as libusb receipt printers.
    virtual QList<hostos::print::PrintServics::LibusbDevice> supportedLibusbDevices() = 0;
    // Whether a supported libusb printer is plugged in and libusb sees it.
    virtual bool hasLibusbPrinter() = 0;
    // The spooler's usable queues by ascending name; false when the spooler could not be asked.
    virtual bool osPrinters(QList<toolbox::utility_structs::PrinterInfo>& printers) = 0;
    // Whether the spooler queue can print now.
    virtual bool isConnected(const toolbox::utility_structs::PrinterInfo& printer) = 0;
};

} // namespace storeops
