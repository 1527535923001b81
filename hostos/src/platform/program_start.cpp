#include "platform/program_start.h"

#include "platform/child_environment.h"
#include "platform/unique_fd.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hostos::platform {
namespace {

// Everything the child needs, made before the fork: between fork and exec the child of a threaded process
// may make async-signal-safe calls only, so it allocates nothing and reads only these.
struct PreparedStart
{
    QByteArray path;
    QByteArray folder;
    std::vector<QByteArray> arguments;
    std::vector<char*> argv;
    std::vector<QByteArray> environment;
    std::vector<char*> envp;
    bool discardOutput = false;
};

std::optional<PreparedStart> prepare(const ProgramStart& start)
{
    if (start.program.isEmpty())
        return std::nullopt;
    // A path is made absolute before the child changes its folder.
    const QString path = start.program.contains(QLatin1Char('/'))
        ? QFileInfo(start.program).absoluteFilePath()
        : QStandardPaths::findExecutable(start.program);
    if (path.isEmpty())
        return std::nullopt;
    PreparedStart prepared;
    prepared.path = QFile::encodeName(path);
    prepared.folder = QFile::encodeName(start.folder);
    prepared.discardOutput = start.discardOutput;
    prepared.arguments.push_back(prepared.path);
    for (const QString& argument : start.arguments)
        prepared.arguments.push_back(argument.toLocal8Bit());
    for (QByteArray& argument : prepared.arguments)
        prepared.argv.push_back(argument.data());
    prepared.argv.push_back(nullptr);
    prepared.environment = childEnvironment();
    for (QByteArray& entry : prepared.environment)
        prepared.envp.push_back(entry.data());
    prepared.envp.push_back(nullptr);
    return prepared;
}

// A fork that runs none of the handlers libraries registered with pthread_atfork. Until its exec the child
// of a threaded process may make async-signal-safe calls only, and a handler need not keep to that: one
// that allocates waits for ever in the child for an allocator lock that another thread held at the fork
// (as AddressSanitizer's allocator, which glibc's fork does not take first). The child makes no call that
// needs what the handlers would set right, as posix_spawn's child does not.
pid_t forkWithoutHandlers()
{
    return static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
}

// --- In the child: async-signal-safe calls only, from the fork to the exec. ---

[[noreturn]] void failStart(int errorPipe, int error)
{
    const ssize_t written = ::write(errorPipe, &error, sizeof error);
    static_cast<void>(written);
    ::_exit(127);
}

bool nullDeviceOnto(int fd, int flags)
{
    const int null = ::open("/dev/null", flags);
    if (null < 0)
        return false;
    if (null == fd)
        return true;
    const bool moved = ::dup2(null, fd) == fd;
    ::close(null);
    return moved;
}

bool setUpStandardStreams(bool discardOutput)
{
    // Nobody types into a program started in the background.
    if (!nullDeviceOnto(STDIN_FILENO, O_RDONLY))
        return false;
    for (const int fd : { STDOUT_FILENO, STDERR_FILENO }) {
        // A stream the caller has closed becomes the null device too: else the child's first file would
        // take its number and get its output.
        if (discardOutput || ::fcntl(fd, F_GETFD) < 0) {
            if (!nullDeviceOnto(fd, O_WRONLY))
                return false;
        } else if (::fcntl(fd, F_SETFD, 0) != 0) {
            return false;
        }
    }
    return true;
}

// Every descriptor above the standard streams goes, but the pipe that reports a failed start (closed by
// the exec itself).
bool closeAllBut(int errorPipe)
{
    const auto pipe = static_cast<unsigned int>(errorPipe);
    if (pipe > STDERR_FILENO + 1 && ::close_range(STDERR_FILENO + 1, pipe - 1, 0) != 0)
        return false;
    return ::close_range(pipe + 1, ~0U, 0) == 0;
}

[[noreturn]] void becomeProgram(const PreparedStart& start, int errorPipe, bool detach)
{
    if (::setsid() < 0)
        failStart(errorPipe, errno);
    // The caller's thread may have blocked signals that the program must get.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!setUpStandardStreams(start.discardOutput) || !closeAllBut(errorPipe))
        failStart(errorPipe, errno);
    if (!start.folder.isEmpty() && ::chdir(start.folder.constData()) != 0)
        failStart(errorPipe, errno);
    if (detach) {
        const pid_t program = forkWithoutHandlers();
        if (program < 0)
            failStart(errorPipe, errno);
        if (program > 0)
            ::_exit(0);
    }
    ::execve(start.path.constData(), start.argv.data(), start.envp.data());
    failStart(errorPipe, errno);
}

// --- In the caller. ---

// The write end lies above the standard streams, where the child keeps it: a caller without standard
// streams would otherwise get it on one of their numbers, which the child fills with its own streams.
bool makeErrorPipe(UniqueFd& readEnd, UniqueFd& writeEnd)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
    if (writeEnd.get() > STDERR_FILENO)
        return true;
    const int moved = ::fcntl(writeEnd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    writeEnd.reset(moved);
    return moved >= 0;
}

// The child's exec closes the pipe without a word; a failed start sends its errno first.
int startError(int readEnd)
{
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(readEnd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

std::optional<int> waitForEnd(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    return status;
}

// The forked child's id and whether the program was started; its wait status follows from waitForEnd.
struct Forked
{
    pid_t child = -1;
    bool started = false;
};

Forked forkChild(const PreparedStart& start, bool detach)
{
    UniqueFd readEnd;
    UniqueFd writeEnd;
    if (!makeErrorPipe(readEnd, writeEnd))
        return {};
    const pid_t child = forkWithoutHandlers();
    if (child < 0)
        return {};
    if (child == 0)
        becomeProgram(start, writeEnd.get(), detach);
    writeEnd.reset();
    return { child, startError(readEnd.get()) == 0 };
}

} // namespace

bool startDetached(const ProgramStart& start)
{
    const std::optional<PreparedStart> prepared = prepare(start);
    if (!prepared)
        return false;
    const Forked forked = forkChild(*prepared, true);
    if (forked.child < 0)
        return false;
    // The intermediate process ends as soon as the program is forked.
    waitForEnd(forked.child);
    return forked.started;
}

std::optional<int> runToEnd(const ProgramStart& start)
{
    const std::optional<PreparedStart> prepared = prepare(start);
    if (!prepared)
        return std::nullopt;
    const Forked forked = forkChild(*prepared, false);
    if (forked.child < 0)
        return std::nullopt;
    const std::optional<int> status = waitForEnd(forked.child);
    if (!forked.started)
        return std::nullopt;
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

} // namespace hostos::platform
