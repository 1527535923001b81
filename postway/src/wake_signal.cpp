#include "wake_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace PostwayNameSpace {

WakeSignal::WakeSignal()
    : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

WakeSignal::~WakeSignal()
{
    if (fd_ >= 0)
        close(fd_);
}

void WakeSignal::raise()
{
    const std::uint64_t one = 1;
    // A full counter already wakes the poller, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void WakeSignal::clear()
{
    std::uint64_t count = 0;
    // Non-blocking: a signal not raised leaves nothing to read.
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
}

} // namespace PostwayNameSpace
