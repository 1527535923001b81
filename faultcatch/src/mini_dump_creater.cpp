/*
 * Writes a plain-text crash report to a descriptor, built from calls that avoid the heap where the
 * code controls it. The header is composed in one FixedText: the signal and its code, a fault
 * address or the sending pid, the instruction pointer, the pid, the thread id and the program
 * path. The backtrace frames, a copy of /proc/self/maps and an end marker are then written
 * straight to the descriptor. Every section is attempted even when an earlier write failed, and
 * the result is false if any section failed. The path overload converts the wide path to UTF-8 in
 * a stack buffer, creates the file for its owner only and calls the descriptor overload.
 */
#include "faultcatch/mini_dump_creater.h"

#include "signal_safe_writer.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using faultcatch::FixedText;
using faultcatch::writeAll;

// backtrace keeps at most this many of the innermost frames, so a deep recursion shows only its
// newest 128.
constexpr int kMaxFrames = 128;

// The number is printed beside this name, so a signal not listed here is still identified as
// "other" plus its number.
const char* signalName(int signo)
{
    switch (signo) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "other";
    }
}

// The kernel fills si_addr for a fault it raised (positive code); for a signal sent by a process the
// same bytes hold its pid instead.
bool hasFaultAddress(const siginfo_t& info)
{
    const bool fault = info.si_signo == SIGSEGV || info.si_signo == SIGBUS || info.si_signo == SIGILL
        || info.si_signo == SIGFPE;
    return fault && info.si_code > 0;
}

// On other architectures this returns 0, and the dump shows "instruction: 0x0000000000000000".
unsigned long long instructionPointer(const ucontext_t& context)
{
#if defined(__x86_64__)
    return static_cast<unsigned long long>(context.uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return context.uc_mcontext.pc;
#else
    (void)context;
    return 0;
#endif
}

void describeSignal(FixedText& head, const Faultcatch::ExceptionInfo& crash)
{
    head.text("signal: ").decimal(crash.signo).text(" ").text(signalName(crash.signo)).text("\n");
    if (crash.info) {
        head.text("code: ").decimal(crash.info->si_code).text("\n");
        // A kernel-raised SIGABRT (positive code, not a fault signal) prints neither line. A
        // signal sent with kill() has SI_USER, which is 0, so its sender's pid is printed.
        if (hasFaultAddress(*crash.info))
            head.text("address: ").hex(reinterpret_cast<std::uintptr_t>(crash.info->si_addr)).text("\n");
        else if (crash.info->si_code <= 0)
            head.text("sent by pid: ").decimal(crash.info->si_pid).text("\n");
    }
    // The context can be null, as when CreateMiniDump is called directly, and then no instruction
    // line is written.
    if (crash.context)
        head.text("instruction: ").hex(instructionPointer(*crash.context)).text("\n");
}

void describeProcess(FixedText& head)
{
    head.text("pid: ").decimal(getpid()).text("\n");
    // This is the kernel id of the calling thread, which equals the pid only on the main thread.
    head.text("thread: ").decimal(syscall(SYS_gettid)).text("\n");
    char program[PATH_MAX];
    // readlink does not NUL-terminate, so the byte count it returns is passed along with the text.
    const ssize_t size = readlink("/proc/self/exe", program, sizeof program);
    if (size > 0)
        head.text("program: ").text(program, static_cast<std::size_t>(size)).text("\n");
}

// The map is streamed in 4096-byte chunks. The result is true only if read reached end of file and
// every chunk was written, and the map's descriptor is closed on every path.
bool copyMemoryMap(int fd)
{
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return false;
    char chunk[4096];
    bool copied = true;
    while (true) {
        const ssize_t count = read(maps, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // A count of 0 is end of file and counts as success, while a negative count other than
            // EINTR is a read error.
            copied = count == 0;
            break;
        }
        if (!writeAll(fd, chunk, static_cast<std::size_t>(count))) {
            copied = false;
            break;
        }
    }
    close(maps);
    return copied;
}

// UTF-8 of a wide path into a fixed buffer, without the heap or the locale; false when it does not fit
// or holds a code point that isn't one.
bool toUtf8(const std::wstring& text, char* out, std::size_t capacity)
{
    std::size_t used = 0;
    const auto put = [&](unsigned value) {
        // One byte stays free for the terminating NUL, so a capacity of 4 holds three bytes plus
        // '\0'.
        if (used + 1 >= capacity)
            return false;
        out[used++] = static_cast<char>(value);
        return true;
    };
    for (const wchar_t character : text) {
        const auto code = static_cast<unsigned long>(character);
        bool fits = true;
        if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        if (code < 0x80) {
            fits = put(code);
        } else if (code < 0x800) {
            // For example, U+00E9 gives 0xc0|(0xe9>>6) = 0xc3, then 0x80|(0xe9&0x3f) = 0xa9.
            fits = put(0xc0 | (code >> 6)) && put(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            fits = put(0xe0 | (code >> 12)) && put(0x80 | ((code >> 6) & 0x3f)) && put(0x80 | (code & 0x3f));
        } else {
            fits = put(0xf0 | (code >> 18)) && put(0x80 | ((code >> 12) & 0x3f))
                && put(0x80 | ((code >> 6) & 0x3f)) && put(0x80 | (code & 0x3f));
        }
        if (!fits)
            return false;
    }
    out[used] = '\0';
    // An empty path gives false, so open is never called with "".
    return used > 0;
}

} // namespace

bool MiniDumpCreater::CreateMiniDump(const Faultcatch::ExceptionInfo& crash, int fd)
{
    FixedText head;
    head.text("crash dump\n");
    describeSignal(head, crash);
    describeProcess(head);
    head.text("backtrace:\n");
    // The header goes out first and alone, so even a dump cut off later still names the signal.
    bool written = writeAll(fd, head);

    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // backtrace_symbols_fd writes one line per frame straight to fd and reports nothing, so it
    // cannot change the result.
    backtrace_symbols_fd(frames, count, fd);

    static const char kMapHeading[] = "memory map:\n";
    static const char kEnd[] = "end of dump\n";
    // The write is on the left of &&, so a failure in an earlier section does not skip it. sizeof
    // minus 1 leaves out the array's NUL.
    written = writeAll(fd, kMapHeading, sizeof kMapHeading - 1) && written;
    written = copyMemoryMap(fd) && written;
    // Last, so that a reader can tell a complete dump from one cut short.
    return writeAll(fd, kEnd, sizeof kEnd - 1) && written;
}

bool MiniDumpCreater::CreateMiniDump(const Faultcatch::ExceptionInfo& crash, const std::wstring& path)
{
    char narrowPath[PATH_MAX];
    if (!toUtf8(path, narrowPath, sizeof narrowPath))
        return false;
    // O_NOFOLLOW refuses a symbolic link as the final component, and O_TRUNC empties an existing
    // file.
    const int fd = open(narrowPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // The mode given to open applies only when the file is created, so an existing file is set to
    // 0600 here.
    fchmod(fd, 0600);
    const bool written = CreateMiniDump(crash, fd);
    // A failed close also makes the result false.
    return close(fd) == 0 && written;
}
