/*
 * Drives the manager's time-out check from a standard thread. run calls checkoutPrinterTimeout,
 * then sleeps for interval_ on a condition variable that stop() can wake early.
 */
#include "printer/print_timeout_monitor.h"

#include "storeops/printer/print_manager.h"

namespace storeops {

PrintTimeoutMonitor::PrintTimeoutMonitor(PrintManager& manager, std::chrono::milliseconds interval)
    : manager_(manager)
    , interval_(interval)
{
}

PrintTimeoutMonitor::~PrintTimeoutMonitor()
{
    stop();
}

void PrintTimeoutMonitor::start()
{
    thread_ = std::thread(&PrintTimeoutMonitor::run, this);
}

void PrintTimeoutMonitor::stop()
{
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = true;
    }
    stopRequested_.notify_all();
    // Both the manager and the destructor call stop; the second call finds the thread already
    // joined and returns.
    if (thread_.joinable())
        thread_.join();
}

void PrintTimeoutMonitor::run()
{
    std::unique_lock<std::mutex> lock(stopMutex_);
    while (!stopping_) {
        // The lock is released during the check, so stop() can set stopping_ meanwhile; the check
        // that is running always completes.
        lock.unlock();
        manager_.checkoutPrinterTimeout();
        lock.lock();
        stopRequested_.wait_for(lock, interval_, [this] { return stopping_; });
    }
}

} // namespace storeops
