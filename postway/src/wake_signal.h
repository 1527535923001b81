#pragma once

namespace PostwayNameSpace {

// A kernel event that wakes a zmq_poll loop from any thread. It does not depend on the ZeroMQ context,
// so stopping still works while, or after, the context is being destroyed.
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // -1 when the event could not be made.
    int fd() const { return fd_; }
    void raise();

private:
    int fd_;
};

} // namespace PostwayNameSpace
