#include "hostos/print/print_servics.h"

#include "platform/device_nodes.h"
#include "platform/usb_sysfs.h"
#include "print/usb_instance_id.h"

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>

namespace hostos::print {
namespace {

// A printer that takes no byte for this long is taken as stuck, so it cannot hold its print thread.
constexpr std::chrono::milliseconds kUsbPrintStallTimeout { 10000 };

bool sameDevice(const platform::UsbSysfs::PrinterInterface& found, const UsbInstanceId& wanted)
{
    return found.vendorId == wanted.vendorId && found.productId == wanted.productId
        && found.serial == wanted.serial;
}

} // namespace

bool PrintServics::printByUsbPrintSupportPrinter(
    const Document& document, const QString& instanceId, const WriteLimit& limit)
{
    UsbInstanceId wanted;
    if (document.content() == nullptr || document.contentLength() == 0
        || !UsbInstanceId::parse(instanceId, wanted))
        return false;
    for (const platform::UsbSysfs::PrinterInterface& found : platform::UsbSysfs::printerInterfaces()) {
        if (!sameDevice(found, wanted))
            continue;
        const platform::UniqueFd fd = platform::DeviceNodes::openPort(found.portName, O_WRONLY | O_NONBLOCK);
        // Another print thread writing to the same printer holds the lock: try the next match.
        if (!fd.isValid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        return platform::DeviceNodes::writeAll(fd.get(), static_cast<const char*>(document.content()),
            document.contentLength(), kUsbPrintStallTimeout, limit);
    }
    return false;
}

bool PrintServics::printByDefaultPrinter(const Document& document)
{
    UsbPrintSupportPrinter printer;
    return defaultUsbPrinter(printer) && printByUsbPrintSupportPrinter(document, printer.instanceId);
}

} // namespace hostos::print
