#pragma once

#include <QRunnable>

#include <atomic>

namespace kivra_agent {

// One of the agent's long-running workers. The manager's shared pointer owns it; the pool never deletes it.
//
// Threads: run() on a thread of the manager's pool; stop() from any thread while run() may be running.
class WorkThreadIF : public QRunnable
{
public:
    WorkThreadIF();
    ~WorkThreadIF() override;

    // The worker's whole life; returns once it is done or asked to stop.
    void run() override = 0;
    // Asks run() to end and returns at once.
    virtual void stop() = 0;

    // The slice of a worker's sleeps: a stop is seen within this time, and the pool's wait at exit stays
    // short.
    static constexpr int kSleepSliceMs = 200;
};

// A worker's stop request, set by stop() on any thread and read by run() between its steps.
class StopFlag
{
public:
    void set() { stop_.store(true); }
    void clear() { stop_.store(false); }
    bool isSet() const { return stop_.load(); }

    // Sleeps up to `milliseconds` in slices of at most WorkThreadIF::kSleepSliceMs, ending after the slice in
    // which the flag was set. True when the whole time passed without a stop.
    bool sleepFor(int milliseconds) const;

private:
    std::atomic<bool> stop_ { false };
};

} // namespace kivra_agent
