/*
 * Answers the discovery questions from the live system: the printing-class driver, the supported
 * list in the drivers pack, libusb, and the OS printer manager for spooler queues and their
 * connection state.
 */
#include "printer/system_printer_discovery.h"

#include "printer/os_printer_manager.h"
#include "storeops/printer/printer.h"

#include <mutex>

namespace storeops {

using hostos::print::PrintServics;

QList<PrintServics::UsbPrintSupportPrinter> SystemPrinterDiscovery::usbPrintSupportPrinters()
{
    return PrintServics::collectUsbPrintSupportPrinters();
}

QList<PrintServics::LibusbDevice> SystemPrinterDiscovery::supportedLibusbDevices()
{
    return storeops::supportedLibusbDevices();
}

bool SystemPrinterDiscovery::hasLibusbPrinter()
{
    PrintServics::LibusbDevice found;
    // The descriptor check runs first, so libusb's printer scan happens only when a supported
    // device is plugged in. The mutex is recursive, so findSupportedLibusbDevice can take it
    // again.
    if (!hasSupportedUsbDevice(found))
        return false;
    // The monitor and the request thread may both collect; libusb's device lists are process-wide.
    std::lock_guard<std::recursive_mutex> scanGuard(PrintServics::libusbMutex());
    return findSupportedLibusbDevice() != nullptr;
}

bool SystemPrinterDiscovery::osPrinters(QList<toolbox::utility_structs::PrinterInfo>& printers)
{
    bool listed = false;
    printers = OsPrinterManager::availableOSPrinterList(&listed);
    return listed;
}

bool SystemPrinterDiscovery::isConnected(const toolbox::utility_structs::PrinterInfo& printer)
{
    return Printer::isConnected(printer);
}

} // namespace storeops
