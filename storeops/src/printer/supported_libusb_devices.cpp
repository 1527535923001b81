/*
 * Matches the USB devices present against the supported libusb printer list read from the drivers
 * pack. hasSupportedUsbDevice compares device descriptors by vendor and product id and reports the
 * matching list entry. findSupportedLibusbDevice walks libusb's printer list under the
 * process-wide libusb mutex and returns libusb's own device.
 */
#include "storeops/printer/printer.h"

#include "supported_libusb_list.h"

#include <packreader/res_loader.h>
#include <toolbox/kivra_path_info.h>

#include <usb.h>

#include <mutex>

namespace storeops {

using hostos::print::PrintServics;

QList<PrintServics::LibusbDevice> supportedLibusbDevices()
{
    // The print threads, the printer monitor and the request thread may all ask first.
    static std::mutex listMutex;
    static QList<PrintServics::LibusbDevice> devices;
    std::lock_guard<std::mutex> guard(listMutex);
    // The list is read once and kept; an empty result is read again on the next call.
    if (devices.isEmpty())
        devices = readSupportedLibusbDevices(
            *resource::ResLoader::get(toolbox::kivraPathInfo()->driversPakPath()));
    return devices;
}

bool hasSupportedUsbDevice(PrintServics::LibusbDevice& found)
{
    const QList<PrintServics::LibusbDevice> supported = supportedLibusbDevices();
    for (const PrintServics::LibusbDevice& present : PrintServics::allUsbDevice()) {
        for (const PrintServics::LibusbDevice& device : supported) {
            if (present.vendorId == device.vendorId && present.productId == device.productId) {
                // The first present device that matches wins, and found gets the supported entry,
                // not the present device.
                found = device;
                return true;
            }
        }
    }
    return false;
}

struct usb_device* findSupportedLibusbDevice()
{
    const QList<PrintServics::LibusbDevice> supported = supportedLibusbDevices();
    std::lock_guard<std::recursive_mutex> scanGuard(PrintServics::libusbMutex());
    for (struct usb_device* present : PrintServics::allUsbPrinter()) {
        for (const PrintServics::LibusbDevice& device : supported) {
            if (present->descriptor.idVendor == device.vendorId
                && present->descriptor.idProduct == device.productId)
                return present;
        }
    }
    return nullptr;
}

} // namespace storeops
