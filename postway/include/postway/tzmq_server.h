#pragma once

#include <thrift/TProcessor.h>

#include <atomic>
#include <memory>

namespace PostwayNameSpace {

class WakeSignal;

// The agent's Thrift server: a REP socket connected to the broker's server-receive port, serving one
// request at a time on the thread that called serve(). Every request gets exactly one frame back: the
// processor's output, or an empty frame when processing failed (a garbage frame, an invalid message type,
// an exception the processor let through), so one bad request never blocks the calls after it.
class TZmqServer
{
public:
    // The send port is kept for the callers' sake: replies travel back over the receive connection.
    TZmqServer(std::shared_ptr<apache::thrift::TProcessor> processor, int sendPort, int recvPort);
    virtual ~TZmqServer();
    TZmqServer(const TZmqServer&) = delete;
    TZmqServer& operator=(const TZmqServer&) = delete;

    // Accepted for the callers' sake; requests are always served one at a time by serve()'s thread.
    void SetAsyn(bool asynchronous);

    // Blocks until stop() (or until the context ends, or at once when there is no context, no bus keys,
    // or stop() came first). The processor runs on this thread.
    virtual void serve();
    // Any thread, also the serving one from inside a request: that request's reply is still sent, then
    // serve() returns. A second call does nothing.
    virtual void stop();

private:
    std::shared_ptr<apache::thrift::TProcessor> processor_;
    int recvPort_;
    std::unique_ptr<WakeSignal> stopSignal_;
    std::atomic<bool> stopRequested_ { false };
};

} // namespace PostwayNameSpace
