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
    // Takes back every raise() so far: a poller that has seen the signal calls it before it looks for the
    // work the signal announced, so that a raise() meanwhile wakes it again.
    void clear();

private:
    int fd_;
};

} // namespace PostwayNameSpace
