/*
 * Starts, watches and stops processes for the end-to-end driver, and reads the kernel's /proc
 * files for processes it did not start itself. reap collects every ended child into the exited_
 * map by PID. hasExited, waitForExit and stop answer from that map, which also covers orphans
 * adopted after adoptOrphans succeeded. runTool waits on its own helper directly, so that helper's
 * status is not stored in exited_. The /proc readers return empty text or "gone" instead of
 * failing when a process has ended.
 */
#include "support/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Builds an execv-style argv of pointers into the strings' own buffers, ended by nullptr. The
// strings must outlive the pointers and stay unchanged, which is why runTool copies its const
// arguments first.
std::vector<char*> argumentPointers(std::vector<std::string>& arguments)
{
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string readWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Names such as "self" or "net" leave strtol with unread characters, so only numeric entries count
// as PIDs. The result is empty when /proc cannot be opened.
std::vector<pid_t> allPids()
{
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (!proc)
        return pids;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end && *end == '\0' && pid > 0)
            pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return pids;
}

// Where /proc/<pid>/<name> leads (its program, its working folder); empty when it can't be read.
std::string procLink(pid_t pid, const char* name)
{
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/" + name;
    // readlink does not end the text with NUL, so the returned length builds the string. A target
    // longer than the buffer is cut short.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

bool isZombieOrGone(pid_t pid)
{
    const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
    // The state letter sits two characters after the last ')', so a command name containing ')' or
    // spaces cannot shift it. For example, "42 (a) b) Z 1" reads 'Z'. An unreadable or cut-short
    // file counts as gone.
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z'
        || stat[close + 2] == 'X';
}

// Where the process's threads wait in the kernel, counted by place ("; threads waiting in: do_sys_poll
// x3, futex_wait_queue x12"): a hung program shows whether it waits for a lock, a child or input.
std::string threadWaits(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (!folder)
        return std::string();
    std::map<std::string, int> places;
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string place = readWhole(tasks + "/" + entry->d_name + "/wchan");
        // A wchan of nothing or "0" means the thread was not sleeping in the kernel when read. The
        // map sorts the places by name in the text.
        ++places[place.empty() || place == "0" ? std::string("running") : place];
    }
    closedir(folder);
    std::string text = "; threads waiting in:";
    for (const auto& [place, count] : places)
        text += " " + place + " x" + std::to_string(count);
    return text;
}

} // namespace

bool Processes::adoptOrphans()
{
    // A subreaper receives its orphaned descendants instead of init, so their exits reach reap.
    return prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

pid_t Processes::start(
    const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
{
    std::vector<std::string> all { program };
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argumentPointers(all);
    const pid_t pid = fork();
    // In the child, 126 marks a folder that could not be entered and 127 a program that could not
    // be run; the parent sees either in the wait status it collects later.
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // Negative when fork failed. The child is not waited for here; reap collects it later.
    return pid;
}

Processes::ToolRun Processes::runTool(const std::vector<std::string>& arguments, int boundMs)
{
    ToolRun run;
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of the executed tool, except the copy dup2 makes on standard
    // output, since dup2 clears the flag on the new descriptor.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv = argumentPointers(copy);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its write end; otherwise read never sees end of file and the loop runs
    // to the deadline.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return run;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    bool killed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The remaining time is recomputed each round, so a poll that timed out or was interrupted
        // just loops. Once none is left, the tool is killed and its output so far is kept.
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd readable { pipeFds[0], POLLIN, 0 };
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    // Retries on EINTR so the child is always collected. A killed tool reports -1 whatever its
    // real status.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    run.status = killed ? -1 : status;
    return run;
}

void Processes::reap()
{
    int status = 0;
    pid_t pid = 0;
    // WNOHANG collects every child that has already ended, without blocking. A later exit under a
    // reused PID overwrites the earlier status.
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
        exited_[pid] = status;
}

bool Processes::hasExited(pid_t pid)
{
    reap();
    return exited_.count(pid) != 0;
}

bool Processes::waitForExit(pid_t pid, int boundMs, int& status)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    while (!hasExited(pid)) {
        // Polls every 50 ms, so an exit may be noticed up to one sleep late. A bound of 0 still
        // checks once.
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    status = exited_[pid];
    return true;
}

std::set<pid_t> Processes::runningExecutable(const std::string& path)
{
    std::set<pid_t> found;
    for (const pid_t pid : allPids()) {
        if (procLink(pid, "exe") == path && !isZombieOrGone(pid))
            found.insert(pid);
    }
    return found;
}

std::set<pid_t> Processes::runningWithEnvironment(const std::string& entry)
{
    std::set<pid_t> found;
    // Wrapping the entry in NULs makes only a whole NAME=value entry match. With "A=1", the text
    // "\0XA=1\0" does not match. The NUL put in front at the read covers the first entry.
    const std::string wanted = entry + '\0';
    for (const pid_t pid : allPids()) {
        // This process carries the same entries as its children, so it is left out.
        if (pid == getpid())
            continue;
        const std::string environment = '\0' + readWhole("/proc/" + std::to_string(pid) + "/environ");
        if (environment.find('\0' + wanted) != std::string::npos && !isZombieOrGone(pid))
            found.insert(pid);
    }
    return found;
}

std::vector<std::string> Processes::commandLine(pid_t pid)
{
    std::vector<std::string> arguments;
    const std::string text = readWhole("/proc/" + std::to_string(pid) + "/cmdline");
    std::size_t start = 0;
    // Arguments are NUL-separated with a trailing NUL, so "a\0b\0" gives {"a", "b"}. A last piece
    // without a NUL is still kept. The result is empty for an unreadable file.
    while (start < text.size()) {
        const std::size_t end = text.find('\0', start);
        arguments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return arguments;
}

std::string Processes::workingFolder(pid_t pid)
{
    return procLink(pid, "cwd");
}

std::string Processes::describe(pid_t pid)
{
    // The state and the parent follow the command's name in parentheses: "pid (name) S ppid ...".
    const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    std::string stateAndParent = "gone";
    if (close != std::string::npos && close + 2 < stat.size()) {
        // The parent starts at close+4, so this search ends at the space after it. For ") S 17
        // ..." the result is "S 17".
        const std::size_t parentEnd = stat.find(' ', close + 4);
        stateAndParent = stat.substr(
            close + 2, parentEnd == std::string::npos ? std::string::npos : parentEnd - close - 2);
    }
    const std::string program = procLink(pid, "exe");
    return std::to_string(pid) + " " + stateAndParent + " " + (program.empty() ? "?" : program)
        + threadWaits(pid);
}

void Processes::stop(const std::set<pid_t>& pids)
{
    // SIGTERM goes to all first so they can end side by side. Each then gets 5 s, then SIGKILL and
    // another 5 s.
    for (const pid_t pid : pids)
        kill(pid, SIGTERM);
    for (const pid_t pid : pids) {
        int status = 0;
        // A process this one cannot collect never shows in exited_, so its /proc state decides
        // whether it still needs SIGKILL.
        if (!waitForExit(pid, 5000, status) && !isZombieOrGone(pid)) {
            kill(pid, SIGKILL);
            waitForExit(pid, 5000, status);
        }
    }
}

} // namespace e2e
