/*
 * Picks the bulk OUT endpoint of a USB printer and sends print data to it in pieces of at most
 * 2048 bytes, so 5000 bytes go as 2048, 2048 and 904.
 */
#include "print/libusb_transfer.h"

#include <usb.h>

#include <algorithm>
#include <cstdio>

namespace hostos::print::libusb_transfer {

int chooseOutEndpoint(const struct usb_device& device)
{
    if (device.config == nullptr || device.descriptor.bNumConfigurations == 0)
        return -1;
    const usb_config_descriptor& config = device.config[0];
    if (config.interface == nullptr || config.bNumInterfaces == 0)
        return -1;
    const usb_interface& usbInterface = config.interface[0];
    if (usbInterface.altsetting == nullptr || usbInterface.num_altsetting == 0)
        return -1;
    const usb_interface_descriptor& setting = usbInterface.altsetting[0];
    int endpoint = -1;
    // A later OUT endpoint overwrites an earlier one, so the last one wins; a set direction bit
    // marks an IN endpoint.
    for (int i = 0; setting.endpoint != nullptr && i < setting.bNumEndpoints; ++i) {
        if ((setting.endpoint[i].bEndpointAddress & USB_ENDPOINT_DIR_MASK) == 0)
            endpoint = setting.endpoint[i].bEndpointAddress;
    }
    return endpoint;
}

bool sendInChunks(const char* data, int length, const ChunkTransfer& transfer, const WriteLimit& limit)
{
    int offset = 0;
    int attemptsWithoutProgress = 0;
    while (offset < length) {
        // Each transfer waits at most 10 s, or less when less of the limit is left; 0 means the
        // limit is spent.
        const auto timeout = limit.remaining(std::chrono::milliseconds(kTransferTimeoutMs));
        if (timeout.count() == 0)
            return false;
        const int chunk = std::min(kChunkSize, length - offset);
        const int result = transfer.bulkWrite(data + offset, chunk, static_cast<int>(timeout.count()));
        // A time-out is retried, and any other error ends the print.
        if (result < 0 && result != kTimedOut)
            return false;
        if (result >= 0 && result < chunk)
            std::printf("print miss %d\n", chunk - result);
        if (result > 0) {
            // The min keeps a count reported above the chunk size from moving past the chunk.
            offset += std::min(result, chunk);
            attemptsWithoutProgress = 0;
            limit.tookBytes();
            continue;
        }
        // Three transfers in a row that move no byte end the print.
        if (++attemptsWithoutProgress >= kMaxAttemptsWithoutProgress || limit.isOver())
            return false;
        transfer.pauseBeforeRetry();
    }
    return true;
}

} // namespace hostos::print::libusb_transfer
