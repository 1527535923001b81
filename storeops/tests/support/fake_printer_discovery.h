#pragma once

#include "printer/printer_discovery_if.h"

#include <QMap>
#include <QString>

namespace storeops_test {

// Printers the test lays out: printing-class printers, the supported libusb list, whether a libusb
// printer is plugged in, and the spooler's queues, or a spooler that cannot be asked.
class FakePrinterDiscovery : public storeops::PrinterDiscoveryIF
{
public:
    QList<hostos::print::PrintServics::UsbPrintSupportPrinter> usbPrintSupportPrinters() override
    {
        return usbPrinters;
    }
    QList<hostos::print::PrintServics::LibusbDevice> supportedLibusbDevices() override { return supported; }
    bool hasLibusbPrinter() override { return libusbPlugged; }
    bool osPrinters(QList<toolbox::utility_structs::PrinterInfo>& printers) override
    {
        if (!spoolerAnswers)
            return false;
        printers = queues;
        return true;
    }
    bool isConnected(const toolbox::utility_structs::PrinterInfo& printer) override
    {
        return !offline.contains(printer.name());
    }

    QList<hostos::print::PrintServics::UsbPrintSupportPrinter> usbPrinters;
    QList<hostos::print::PrintServics::LibusbDevice> supported;
    bool libusbPlugged = false;
    bool spoolerAnswers = true;
    QList<toolbox::utility_structs::PrinterInfo> queues;
    QStringList offline;
};

} // namespace storeops_test
