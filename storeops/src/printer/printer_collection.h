#pragma once

#include "toolbox/utility_structs/printer_info.h"

#include <QList>

namespace storeops {

class PrinterDiscoveryIF;

// The printers present now, numbered by position from 0: the USB printing-class printers
// ("Usb打印支持1", "Usb打印支持2", ...), then at most one libusb printer ("Libusb打印机"), then the
// spooler's queues by name. A supported libusb printer that the printing-class driver also serves is
// listed once, as the libusb printer. When the spooler cannot be asked, the registered queues stand
// in for its list for this pass, so that a restarting spooler does not count as every queue gone.
// Any thread; blocks on the discovery's devices, spooler and network checks.
QList<toolbox::utility_structs::PrinterInfo> collectPrinters(
    PrinterDiscoveryIF& discovery, const QList<toolbox::utility_structs::PrinterInfo>& registered);

} // namespace storeops
