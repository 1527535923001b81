#pragma once

#include <functional>
#include <string>

// Runs `body` in a forked child inside a fresh network namespace (only a loopback interface, down).
// The child's result travels back as text: empty when every check held, else what failed.
struct PrivateNetworkResult
{
    bool available = false; // false: namespaces can't be made here (not root, no unshare)
    std::string failure;
};

PrivateNetworkResult runInPrivateNetwork(const std::function<std::string()>& body);

// Ends a test on such a result: skipped when namespaces can't be made here, else failed with what
// failed in the child.
void expectPassedInPrivateNetwork(const PrivateNetworkResult& result);

// Brings an interface of the current namespace up or down; false on failure.
bool setLinkUp(const char* name, bool up);

// Waits (at most a few seconds) until the kernel reports an interface as running. The kernel sets a
// link's operational state asynchronously after it comes up, so a check right after `link set up`
// can still see it down.
bool waitForLinkRunning(const char* name);

// Runs an `ip` command line in the current namespace; true when it exits with 0.
bool runIp(const std::string& arguments);
