#pragma once

#include "work_thread/work_thread_if.h"

#include <atomic>
#include <functional>
#include <memory>

namespace kivra_agent {

// The agent's housekeeping worker: an update check on its first cycle and every 600th after, and a
// watchdog that ends the agent once neither the launcher nor any main program runs. One cycle is the
// check, a wait of about 6 s, then the watchdog.
//
// Threads: run() on its pool thread; stop() from any thread.
class ServerThread : public WorkThreadIF
{
public:
    // What the cycle reaches outside itself; the defaults run the real agent.
    struct Environment
    {
        // One update check, blocking this thread: by default a fresh updater of the running agent.
        std::function<void()> updateCheck;
        // Whether the launcher or a main program runs.
        std::function<bool()> clientsRunning;
        // Asks the GUI thread's event loop to end.
        std::function<void()> quit;
        // Counts checkUpdate() calls; by default one counter for the process.
        std::shared_ptr<std::atomic<int>> cycleCounter;
        int waitSlices = 30; // slices of WorkThreadIF::kSleepSliceMs between check and watchdog
    };

    ServerThread();
    explicit ServerThread(Environment environment);
    ~ServerThread() override;

    void run() override;
    void stop() override;

    // One step of the update schedule: the check runs on the 1st, 601st, 1201st... call. True when it ran.
    bool checkUpdate();
    // The watchdog step: quits the agent when no client program runs. True when it asked to quit.
    bool hasClientRunning();

private:
    Environment env_;
    StopFlag stopFlag_;
};

} // namespace kivra_agent
