#pragma once

#include "hostos/print/write_limit.h"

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
    // Hands one chunk to the device within `timeoutMs`: the count it took, or a negative error code.
    std::function<int(const char* data, int length, int timeoutMs)> bulkWrite;
    std::function<void()> pauseBeforeRetry;
};

// Sends the bytes chunk by chunk, resuming after the bytes each transfer took; true when all went.
// Each transfer is given at most what is left of `limit`, and none starts once it is over; every
// transfer that moved bytes tells the limit.
bool sendInChunks(const char* data, int length, const ChunkTransfer& transfer, const WriteLimit& limit);

} // namespace hostos::print::libusb_transfer
