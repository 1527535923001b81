#pragma once

#include <QString>

#include <functional>

namespace kivra_agent {

// What the agent does when it crashes. The crash hook writes the dump and its line in the report index from
// the signal handler, then wakes the crash thread (made at start-up, with the crash signals blocked) and
// waits for it, bounded. On that thread, each step bounded: tell the client programs to close, keep a copy
// of the log beside the dump (recorded in the index too), remove the log, and 3 s later start the launcher,
// which starts a new agent. Then the process dies by its signal. The crashed thread does none of this
// itself: a lock it holds (heap, log) would hang it, and a hung agent keeps its lock for good.
class CrashHandler
{
public:
    // The steps' reach outside the handler; the defaults are the running agent's.
    struct Environment
    {
        std::function<void()> closeClients; // bounded by itself (about 30 s)
        std::function<bool()> stopLog; // true when the log file is complete and closed
        std::function<void()> launchLauncher;
        int logStopBoundMs = 2000;
        int launchDelayMs = 3000;
        unsigned overallBoundSeconds = 45; // past it the process ends by SIGALRM
    };

    // Installs the crash hook with the report folder and starts the crash thread. Call once, early in
    // main(), on the main thread, before other threads run. False when the hook could not be installed.
    static bool install();
    static bool install(Environment environment, const QString& reportDir);

    // After the crash reports of earlier runs were uploaded: the upload deletes the index that the hook
    // holds open, so later crashes would be recorded in a file nobody reads. GUI thread, before the workers.
    static void reopenReportFolder();

private:
    static void crashThread();
};

} // namespace kivra_agent
