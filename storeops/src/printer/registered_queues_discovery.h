#pragma once

#include "printer/printer_discovery_if.h"

namespace storeops {

// The printers present as far as they can be told without asking the spooler: the USB printers as the
// wrapped discovery finds them now, and no spooler answer, so that the registered queues stand in for
// its list (the printer monitor keeps them in step with the spooler). For questions that must not wait
// on a spooler that hangs. Threads: those of the wrapped discovery.
class RegisteredQueuesDiscovery : public PrinterDiscoveryIF
{
public:
    // `devices` must outlive this object.
    explicit RegisteredQueuesDiscovery(PrinterDiscoveryIF& devices);

    QList<hostos::print::PrintServics::UsbPrintSupportPrinter> usbPrintSupportPrinters() override;
    QList<hostos::print::PrintServics::LibusbDevice> supportedLibusbDevices() override;
    bool hasLibusbPrinter() override;
    // Always false: the spooler is not asked.
    bool osPrinters(QList<toolbox::utility_structs::PrinterInfo>& printers) override;
    // The state the queue was registered with.
    bool isConnected(const toolbox::utility_structs::PrinterInfo& printer) override;

private:
    PrinterDiscoveryIF& devices_;
};

} // namespace storeops
