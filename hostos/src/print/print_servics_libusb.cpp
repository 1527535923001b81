/*
 * Writes a document straight to a USB device through the libusb 0.1 API, and installs a udev rule
 * for a device by running a helper as administrator. Every libusb call here runs under one
 * process-wide recursive mutex. A print opens the device, detaches the kernel driver from
 * interface 0, sets configuration 1, claims interface 0 and sends the document in chunks. The RAII
 * types release the interface and close the handle in reverse order of their creation, on every
 * return path.
 */
#include "hostos/print/print_servics.h"

#include "hostos/win/process.h"
#include "print/libusb_transfer.h"
#include "printer_rule.h"

#include <QFile>

#include <usb.h>

#include <chrono>
#include <memory>
#include <thread>

namespace hostos::print {
namespace {

struct UsbHandleCloser
{
    void operator()(usb_dev_handle* handle) const { usb_close(handle); }
};
using UsbHandle = std::unique_ptr<usb_dev_handle, UsbHandleCloser>;

// Releases the claimed interface before the handle closes.
class ClaimedInterface
{
public:
    ClaimedInterface(usb_dev_handle* handle, int number)
        : handle_(handle)
        , number_(number)
        , claimed_(usb_claim_interface(handle, number) == 0)
    {
    }
    ~ClaimedInterface()
    {
        if (claimed_)
            usb_release_interface(handle_, number_);
    }
    ClaimedInterface(const ClaimedInterface&) = delete;
    ClaimedInterface& operator=(const ClaimedInterface&) = delete;

    bool isClaimed() const { return claimed_; }

private:
    usb_dev_handle* handle_;
    int number_;
    bool claimed_;
};

} // namespace

// Recursive, so a thread that holds it may call another method here that locks it again; the
// static is built on first use.
std::recursive_mutex& PrintServics::libusbMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

QList<struct usb_device*> PrintServics::allUsbPrinter()
{
    std::lock_guard<std::recursive_mutex> lock(libusbMutex());
    // The bus and device scans run on every call, so a device plugged in since the last call is
    // listed too.
    usb_init();
    usb_find_busses();
    usb_find_devices();
    QList<struct usb_device*> devices;
    for (usb_bus* bus = usb_get_busses(); bus != nullptr; bus = bus->next) {
        for (struct usb_device* device = bus->devices; device != nullptr; device = device->next)
            devices.append(device);
    }
    return devices;
}

bool PrintServics::libusbPrint(const Document& document, struct usb_device* device, const WriteLimit& limit)
{
    std::lock_guard<std::recursive_mutex> lock(libusbMutex());
    if (device == nullptr)
        return false;
    // A negative value means no endpoint to write to was found, and nothing is opened.
    const int endpoint = libusb_transfer::chooseOutEndpoint(*device);
    if (endpoint < 0)
        return false;
    const UsbHandle handle(usb_open(device));
    if (!handle)
        return false;
    // The kernel's printer driver holds interface 0 of a printing-class device; configuring or
    // claiming fails while it does. Failing to detach means no driver was bound.
    usb_detach_kernel_driver_np(handle.get(), 0);
    if (usb_set_configuration(handle.get(), 1) != 0)
        return false;
    // Declared after the handle, so it is destroyed first: the interface is released before the
    // handle closes.
    const ClaimedInterface claimed(handle.get(), 0);
    if (!claimed.isClaimed())
        return false;

    libusb_transfer::ChunkTransfer transfer;
    // Captures the handle and endpoint by reference; the transfer is used only within this call,
    // while both live.
    transfer.bulkWrite = [&](const char* data, int length, int timeoutMs) {
        return usb_bulk_write(handle.get(), endpoint, data, length, timeoutMs);
    };
    transfer.pauseBeforeRetry
        = [] { std::this_thread::sleep_for(std::chrono::milliseconds(libusb_transfer::kRetryPauseMs)); };
    return libusb_transfer::sendInChunks(
        static_cast<const char*>(document.content()), document.contentLength(), transfer, limit);
}

bool PrintServics::installLibusbPrinter(
    const QString& driverFolder, const QString& driverLibrary, const LibusbDevice& device)
{
    const std::string vendor = udev::usbIdText(device.vendorId);
    const std::string product = udev::usbIdText(device.productId);
    // A library name with a slash is refused, so the command run stays inside driverFolder.
    if (vendor.empty() || product.empty() || driverFolder.isEmpty() || driverLibrary.isEmpty()
        || driverLibrary.contains(QLatin1Char('/')))
        return false;
    const QString rule = QFile::decodeName(
        QByteArray::fromStdString(udev::rulesFolder() + '/' + udev::ruleFileName(vendor, product)));
    const QByteArray text = QByteArray::fromStdString(udev::ruleText(vendor, product));
    // Installed only when the rule file exists with exactly the expected text; a rule with other
    // content leads to the admin run.
    const auto inPlace = [&rule, &text] {
        QFile file(rule);
        return file.open(QIODevice::ReadOnly) && file.readAll() == text;
    };
    // No password prompt for a rule that is there already.
    if (inPlace())
        return true;
    // The command's result is not read: the outcome is judged by rereading the rule file, so a run
    // that fails or is declined returns false.
    win::runCommandAdmin(driverFolder + QLatin1Char('/') + driverLibrary,
        QString::fromStdString(vendor + ' ' + product), win::RunAdminMode::Wait);
    return inPlace();
}

} // namespace hostos::print
