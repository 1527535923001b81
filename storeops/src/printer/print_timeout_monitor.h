#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace storeops {

class PrintManager;

// Runs the manager's time-out check once per interval on its own thread, from start() until stop().
class PrintTimeoutMonitor
{
public:
    PrintTimeoutMonitor(PrintManager& manager, std::chrono::milliseconds interval);
    ~PrintTimeoutMonitor();
    PrintTimeoutMonitor(const PrintTimeoutMonitor&) = delete;
    PrintTimeoutMonitor& operator=(const PrintTimeoutMonitor&) = delete;

    // Call once.
    void start();
    // Ends the loop, also in the middle of its wait, and waits for the thread. Any thread but this one.
    void stop();

private:
    void run();

    PrintManager& manager_;
    const std::chrono::milliseconds interval_;

    std::mutex stopMutex_; // guards stopping_
    std::condition_variable stopRequested_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace storeops
