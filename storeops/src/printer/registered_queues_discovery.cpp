/*
 * A discovery that forwards the USB questions to the wrapped one and answers the spooler questions
 * from what is registered.
 */
#include "printer/registered_queues_discovery.h"

namespace storeops {

using hostos::print::PrintServics;
using toolbox::utility_structs::PrinterInfo;

RegisteredQueuesDiscovery::RegisteredQueuesDiscovery(PrinterDiscoveryIF& devices)
    : devices_(devices)
{
}

QList<PrintServics::UsbPrintSupportPrinter> RegisteredQueuesDiscovery::usbPrintSupportPrinters()
{
    return devices_.usbPrintSupportPrinters();
}

QList<PrintServics::LibusbDevice> RegisteredQueuesDiscovery::supportedLibusbDevices()
{
    return devices_.supportedLibusbDevices();
}

bool RegisteredQueuesDiscovery::hasLibusbPrinter()
{
    return devices_.hasLibusbPrinter();
}

bool RegisteredQueuesDiscovery::osPrinters(QList<PrinterInfo>& printers)
{
    // Clears the output, so collectPrinters gets an empty list along with the false.
    printers.clear();
    return false;
}

bool RegisteredQueuesDiscovery::isConnected(const PrinterInfo& printer)
{
    return printer.isConnected();
}

} // namespace storeops
