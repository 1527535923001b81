#pragma once

#include <thrift/TProcessor.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

namespace PostwayNameSpace {

class WakeSignal;

// The agent's Thrift server: a socket connected to the broker's server-receive port, serving requests on
// the thread that called serve(), one at a time, but for those it sets apart (ProcessApart). Every request
// gets exactly one frame back: the processor's output, or an empty frame when processing failed (a garbage
// frame, an invalid message type, an exception the processor let through), so one bad request never blocks
// the calls after it.
class TZmqServer
{
public:
    // The send port is kept for the callers' sake: replies travel back over the receive connection.
    TZmqServer(std::shared_ptr<apache::thrift::TProcessor> processor, int sendPort, int recvPort);
    virtual ~TZmqServer();
    TZmqServer(const TZmqServer&) = delete;
    TZmqServer& operator=(const TZmqServer&) = delete;

    // Accepted for the callers' sake; ProcessApart() is what lets a request not hold up the others.
    void SetAsyn(bool asynchronous);

    // Whether a request, given as its one frame, is processed apart. Asked on the serving thread.
    using ApartTest = std::function<bool(std::string_view request)>;
    // Before serve(): the requests `apart` picks are processed on a second thread, one at a time in the
    // order they came, and answered once processed, while serve()'s thread goes on with the others. For
    // requests that wait on something slow and would otherwise hold up every caller behind them. The
    // processor then runs on both threads at once.
    void ProcessApart(ApartTest apart);

    // Blocks until stop() (or until the context ends, or at once when there is no context, no bus keys,
    // or stop() came first). The processor runs on this thread, and on the second one for the requests
    // set apart.
    virtual void serve();
    // Any thread, also from inside a request: that request's reply is still sent, then serve() returns.
    // A request set apart and under way is answered first; those set apart and not yet begun when the
    // server ends get the empty frame, a failed call, at once. A second call does nothing.
    virtual void stop();

private:
    std::shared_ptr<apache::thrift::TProcessor> processor_;
    ApartTest apart_;
    int recvPort_;
    std::unique_ptr<WakeSignal> stopSignal_;
    std::atomic<bool> stopRequested_ { false };
};

} // namespace PostwayNameSpace
