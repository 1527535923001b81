#pragma once

#include <csignal>
#include <functional>
#include <string>

#include <ucontext.h>

// The process's crash hook. A crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT; an exception nobody
// catches ends in abort()) runs, on the thread that crashed and on an alternate stack:
//   1. the dump and its line in the report index, when a report folder was set (SetReportFolder);
//   2. the registered callback;
//   3. the signal's default action: the process dies by the signal it met.
// The crash path uses descriptors opened beforehand and async-signal-safe calls only: the heap, a lock
// or the log may be what broke. A second thread that crashes meanwhile waits for the first to end the
// process; a crash inside the hook itself ends it at once.
class Faultcatch
{
public:
    // What the hook knows of one crash. Valid during the callback only.
    struct ExceptionInfo
    {
        int signo = 0;
        siginfo_t* info = nullptr;
        ucontext_t* context = nullptr;
        // The dump written for this crash, or "" when none was written.
        const char* dumpPath = "";
    };
    // Runs inside the signal handler: it may only use async-signal-safe calls (write, sem_post, an
    // eventfd, _exit, ...), never the heap, a mutex or Qt.
    using Callback = std::function<void(const ExceptionInfo& crash)>;

    // Installs the hook and stores callback (which may be empty). Call early in main, on the main thread,
    // before other threads run; the alternate stack serves this thread. A second call replaces the
    // callback. False when a handler can't be installed.
    static bool Register(Callback callback);

    // Opens the report folder (made, owner only, when missing) and its index "index_" now, so that a crash
    // writes "<folder>/<dumpName>__<yyyy-MM-dd_HH-mm-ss.zzz>.dmp" (local time, as the report files are
    // named) and appends that path as one line to the index with descriptors alone. Same thread rules as
    // Register; a second call replaces the folder. The caller checks that the folder is fit for reports; a
    // link in its place is not followed. False when the folder can't be opened.
    static bool SetReportFolder(const std::string& folder, const std::string& dumpName);
};
