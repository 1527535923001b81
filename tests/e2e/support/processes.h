#pragma once

#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace e2e {

// The driver adopts every process its programs leave behind (it is a child subreaper), so that it can
// read the exit status of the agent and the main program although the launcher started them detached.
// All of these are called on the test's thread only.
class Processes
{
public:
    // Marks this process as the subreaper of everything it starts; false when the kernel refuses.
    static bool adoptOrphans();

    // Starts `program` with `arguments` in `folder`, with this process's environment; -1 on failure.
    static pid_t start(
        const std::string& program, const std::vector<std::string>& arguments, const std::string& folder);

    struct ToolRun
    {
        int status = -1; // the wait status; -1 when it could not start or was killed for running too long
        std::string output; // what it wrote on its standard output
    };
    // Runs a command-line tool found on PATH to its end, at most `boundMs`.
    static ToolRun runTool(const std::vector<std::string>& arguments, int boundMs = 20000);

    // Collects the exit of every ended child; their wait statuses stay available by PID.
    void reap();
    // Waits until `pid` ended (collecting others meanwhile); true with its wait status when it did.
    bool waitForExit(pid_t pid, int boundMs, int& status);
    bool hasExited(pid_t pid);

    // PIDs of living processes (not zombies) whose executable is `path`.
    static std::set<pid_t> runningExecutable(const std::string& path);
    // PIDs of living processes, other than this one, whose environment holds `entry` ("NAME=value").
    static std::set<pid_t> runningWithEnvironment(const std::string& entry);
    // The command line and working folder of a process.
    static std::vector<std::string> commandLine(pid_t pid);
    static std::string workingFolder(pid_t pid);
    // "pid state parent executable", one line, for failure messages.
    static std::string describe(pid_t pid);

    // Stops these processes by PID (SIGTERM, then SIGKILL after a bounded wait) and collects them.
    void stop(const std::set<pid_t>& pids);

private:
    std::map<pid_t, int> exited_;
};

} // namespace e2e
