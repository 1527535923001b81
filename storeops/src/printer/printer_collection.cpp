/*
 * Builds the list of printers a user can pick. It lists usb-print-support printers that libusb
 * does not claim, then one libusb entry when a supported device exists, then the spooler's queues.
 * Ids are positions in this list, so they change whenever discovery finds a different set. When
 * the spooler cannot be asked, the registered spooler records are listed instead, each with its
 * stored connection state.
 */
#include "printer/printer_collection.h"

#include "printer/printer_discovery_if.h"

namespace storeops {

using hostos::print::PrintServics;
using toolbox::utility_enum::PrinterType;
using toolbox::utility_structs::PrinterInfo;

namespace {

bool isSupported(
    const PrintServics::UsbPrintSupportPrinter& printer, const QList<PrintServics::LibusbDevice>& supported)
{
    for (const PrintServics::LibusbDevice& device : supported) {
        if (device.vendorId == printer.vendorId && device.productId == printer.productId)
            return true;
    }
    return false;
}

bool isSpoolerQueue(const PrinterInfo& printer)
{
    return printer.type() == PrinterType::Local || printer.type() == PrinterType::Network;
}

} // namespace

QList<PrinterInfo> collectPrinters(PrinterDiscoveryIF& discovery, const QList<PrinterInfo>& registered)
{
    QList<PrinterInfo> printers;
    const bool hasLibusbPrinter = discovery.hasLibusbPrinter();
    // usblp serves a supported libusb printer too; libusb is the path the registry prints it by.
    const QList<PrintServics::LibusbDevice> libusbOnly
        = hasLibusbPrinter ? discovery.supportedLibusbDevices() : QList<PrintServics::LibusbDevice>();
    int number = 0;
    for (const PrintServics::UsbPrintSupportPrinter& found : discovery.usbPrintSupportPrinters()) {
        // Devices are matched by vendor and product id. With no libusb printer the list is empty,
        // so every usb-print-support printer is kept.
        if (isSupported(found, libusbOnly))
            continue;
        PrinterInfo printer;
        // Numbering starts at 1 and counts only the printers kept; for example, with three found
        // and the second skipped, the names end in 1 and 2.
        printer.setName(QStringLiteral("Usb打印支持%1").arg(++number));
        printer.setType(PrinterType::UsbPrintSupport);
        printer.setConnected(true);
        // The model field holds the device's instance id, which the usb-print-support print path
        // reads to find the printer.
        printer.setModel(found.instanceId);
        printers.append(printer);
    }
    if (hasLibusbPrinter) {
        PrinterInfo printer;
        printer.setName(QStringLiteral("Libusb打印机"));
        printer.setType(PrinterType::Libusb);
        printer.setConnected(true);
        printers.append(printer);
    }
    QList<PrinterInfo> queues;
    if (discovery.osPrinters(queues)) {
        for (PrinterInfo& queue : queues)
            queue.setConnected(discovery.isConnected(queue));
    } else {
        for (const PrinterInfo& queue : registered) {
            if (isSpoolerQueue(queue))
                queues.append(queue);
        }
    }
    printers.append(queues);
    // Ids run from 0 to size−1 in list order, replacing any id a registered record carried.
    for (int id = 0; id < printers.size(); ++id)
        printers[id].setID(id);
    return printers;
}

} // namespace storeops
