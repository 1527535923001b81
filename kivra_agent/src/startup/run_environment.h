#pragma once

#include <functional>

// The agent's start-up steps before its workers run. GUI thread.
namespace kivra_agent {

// Starts the log, waits for the network, checks the settings files, prepares proxy and start-up data and
// makes the GUI-thread helpers. True when all of it succeeded.
bool initRunEnvironment();

// The print paths' warnings that a receipt answered not printed may print all the same go to the log as
// well as to the standard error. Any thread; once, before printing starts.
void logPrintWarnings();

// The end of a start whose run environment could not be prepared: the box "运行环境初始化失败！" until the
// user closes it, then the agent's lock let go. The agent's exit code, 1.
int endWithoutRunEnvironment();

// Waits for an internet connection: while `connected` says no, a box offers "重试" (test again after
// 500 ms) and "退出". True once connected; false when the user gives up.
bool checkNet(const std::function<bool()>& connected);
bool checkNet();

} // namespace kivra_agent
