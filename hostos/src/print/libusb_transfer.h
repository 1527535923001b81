#pragma once

#include <cerrno>
#include <functional>

struct usb_device;

namespace hostos::print::libusb_transfer {

constexpr int kChunkSize = 2048;
constexpr int kTransferTimeoutMs = 10000;
// What usb_bulk_write returns when the device took nothing within the time-out.
constexpr int kTimedOut = -ETIMEDOUT;
constexpr int kRetryPauseMs = 200;
// Attempts in a row that move no byte (time-outs or empty writes) before the print is given up.
constexpr int kMaxAttemptsWithoutProgress = 3;

// The address of the last OUT endpoint of alternate setting 0 of interface 0 of the first
// configuration; -1 when there is none.
int chooseOutEndpoint(const struct usb_device& device);

struct ChunkTransfer
{
    // Hands one chunk to the device: the count it took, or a negative error code.
    std::function<int(const char* data, int length)> bulkWrite;
    std::function<void()> pauseBeforeRetry;
};

// Sends the bytes chunk by chunk, resuming after the bytes each transfer took; true when all went.
bool sendInChunks(const char* data, int length, const ChunkTransfer& transfer);

} // namespace hostos::print::libusb_transfer
