/*
 * Runs the requests a server sets apart on one worker thread, in arrival order, and hands their
 * replies back to the serving thread. hand queues a call under callsMutex_ and wakes the worker;
 * run takes calls one at a time, calls process_ with the lock released, moves each answered call
 * to answered_ and raises ready_, which the serving thread polls before calling takeAnswered.
 * finish moves calls not yet begun straight to answered_ with empty replies, then joins the
 * worker.
 */
#include "apart_lane.h"

#include <utility>

namespace PostwayNameSpace {

ApartLane::ApartLane(Process process)
    : process_(std::move(process))
{
    // Without a descriptor no worker starts, so handed calls stay waiting until finish answers
    // them empty.
    if (ready_.fd() >= 0)
        thread_ = std::thread(&ApartLane::run, this);
}

ApartLane::~ApartLane()
{
    finish();
}

void ApartLane::hand(RoutedCall call)
{
    {
        std::lock_guard<std::mutex> lock(callsMutex_);
        waiting_.push_back(std::move(call));
    }
    handed_.notify_one();
}

std::vector<RoutedCall> ApartLane::takeAnswered()
{
    // Cleared before the swap, so a raise that lands after it stays pending; clearing after the
    // swap could hide a call answered in between.
    ready_.clear();
    std::lock_guard<std::mutex> lock(callsMutex_);
    return std::exchange(answered_, {});
}

void ApartLane::finish()
{
    {
        std::lock_guard<std::mutex> lock(callsMutex_);
        if (finishing_)
            return;
        finishing_ = true;
        for (RoutedCall& call : waiting_)
            answered_.push_back(std::move(call));
        waiting_.clear();
    }
    handed_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void ApartLane::run()
{
    std::unique_lock<std::mutex> lock(callsMutex_);
    while (true) {
        handed_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
        // Only reached empty when finishing_ is set, since finish empties the queue itself.
        if (waiting_.empty())
            return;
        RoutedCall call = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        call.reply = process_(call.request);
        lock.lock();
        answered_.push_back(std::move(call));
        ready_.raise();
    }
}

} // namespace PostwayNameSpace
