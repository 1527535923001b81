#pragma once

#include "printer/printer_discovery_if.h"

namespace storeops {

// The machine's printers: sysfs for the printing class, the drivers pack's list and libusb (under
// libusb's process-wide lock) for the libusb printer, CUPS for the queues.
class SystemPrinterDiscovery : public PrinterDiscoveryIF
{
public:
    QList<hostos::print::PrintServics::UsbPrintSupportPrinter> usbPrintSupportPrinters() override;
    QList<hostos::print::PrintServics::LibusbDevice> supportedLibusbDevices() override;
    bool hasLibusbPrinter() override;
    bool osPrinters(QList<toolbox::utility_structs::PrinterInfo>& printers) override;
    bool isConnected(const toolbox::utility_structs::PrinterInfo& printer) override;
};

} // namespace storeops
