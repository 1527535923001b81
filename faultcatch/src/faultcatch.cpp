#include "faultcatch/faultcatch.h"

#include "faultcatch/mini_dump_creater.h"
#include "report_folder.h"
#include "signal_safe_writer.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using faultcatch::FixedText;

const int kCrashSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
// Room for the backtrace walk and the dump's buffers, well above SIGSTKSZ.
constexpr std::size_t kAlternateStackSize = 256 * 1024;

struct CrashHook
{
    Faultcatch::Callback callback;
    faultcatch::ReportFolder folder;
    FixedText dumpPath;
    // The thread inside the handler; 0 while none is.
    std::atomic<long> handlingThread { 0 };
    bool installed = false;
};

CrashHook hook;

void dieBy(int signo)
{
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signo, &fallback, nullptr);
    // Blocked while the handler runs: it arrives, with its default action, when the handler returns.
    // A fault would also come back by itself, but a signal sent by another process would not.
    raise(signo);
}

// Writes the dump and its index line; the dump's path, or "".
const char* writeReport(const Faultcatch::ExceptionInfo& crash)
{
    const int fd = hook.folder.createDump(hook.dumpPath);
    if (fd < 0)
        return "";
    MiniDumpCreater::CreateMiniDump(crash, fd);
    close(fd);
    hook.folder.record(hook.dumpPath);
    return hook.dumpPath.data();
}

void onCrash(int signo, siginfo_t* info, void* context)
{
    const long self = syscall(SYS_gettid);
    long none = 0;
    if (!hook.handlingThread.compare_exchange_strong(none, self)) {
        if (none == self) {
            // The hook itself failed: end now, with what was written so far.
            dieBy(signo);
            return;
        }
        // Another thread is writing its report and then ends the process.
        while (true)
            pause();
    }
    Faultcatch::ExceptionInfo crash;
    crash.signo = signo;
    crash.info = info;
    crash.context = static_cast<ucontext_t*>(context);
    crash.dumpPath = writeReport(crash);
    if (hook.callback)
        hook.callback(crash);
    dieBy(signo);
}

[[noreturn]] void onTerminate()
{
    std::abort();
}

// A stack overflow leaves no room on the thread's own stack for the handler.
bool installAlternateStack()
{
    void* memory
        = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    stack_t stack {};
    stack.ss_sp = memory;
    stack.ss_size = kAlternateStackSize;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kAlternateStackSize);
        return false;
    }
    return true;
}

bool installHandlers()
{
    // The first backtrace() loads the unwinder, which allocates: do it now, not on a broken heap.
    void* frame[1];
    backtrace(frame, 1);
    if (!installAlternateStack())
        return false;

    struct sigaction action
    {
    };
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Held off while the handler runs; a fault inside it then ends the process by the default action.
    for (const int signo : kCrashSignals)
        sigaddset(&action.sa_mask, signo);
    for (const int signo : kCrashSignals) {
        if (sigaction(signo, &action, nullptr) != 0)
            return false;
    }
    std::set_terminate(onTerminate);
    return true;
}

} // namespace

bool Faultcatch::Register(Callback callback)
{
    hook.callback = std::move(callback);
    if (!hook.installed)
        hook.installed = installHandlers();
    return hook.installed;
}

bool Faultcatch::SetReportFolder(const std::string& folder, const std::string& dumpName)
{
    return hook.folder.open(folder, dumpName);
}
