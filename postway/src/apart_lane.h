#pragma once

#include "wake_signal.h"

#include <zmq.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace PostwayNameSpace {

// One request as the server's socket delivered it, with the frames that route its reply back.
struct RoutedCall
{
    std::vector<zmq::message_t> envelope; // the routing frames, the empty delimiter last
    zmq::message_t request;
    std::string reply; // empty: the "no reply" frame, a failed call
};

// The thread on which a server processes the requests it sets apart, one at a time in the order they came.
// The replies go back to the serving thread, which alone may touch the socket.
//
// Threads: made, fed, drained and finished on the serving thread; `process` runs on the lane's own thread.
class ApartLane
{
public:
    // The reply to one request; empty when it could not be processed.
    using Process = std::function<std::string(zmq::message_t& request)>;

    explicit ApartLane(Process process);
    // Finishes the lane when finish() has not.
    ~ApartLane();
    ApartLane(const ApartLane&) = delete;
    ApartLane& operator=(const ApartLane&) = delete;

    void hand(RoutedCall call);
    // Readable while processed calls wait to be taken; -1 when the lane could not be made.
    int readyFd() const { return ready_.fd(); }
    // The calls processed since the last take, each with its reply.
    std::vector<RoutedCall> takeAnswered();
    // Calls not begun are answered with the empty frame, so that their callers hear a failure at once
    // rather than their time-out; the call under way runs to its end. Joins the lane's thread; a second
    // call does nothing.
    void finish();

private:
    void run();

    Process process_;
    WakeSignal ready_;
    std::mutex callsMutex_; // guards the three members below
    std::condition_variable handed_;
    std::deque<RoutedCall> waiting_;
    std::vector<RoutedCall> answered_;
    bool finishing_ = false;
    std::thread thread_;
};

} // namespace PostwayNameSpace
