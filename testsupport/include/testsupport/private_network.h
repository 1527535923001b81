#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace testsupport {

// Runs `body` in a forked child inside a fresh network namespace (only a loopback interface, down).
// The child's result travels back as text: empty when every check held, else what failed.
struct PrivateNetworkResult
{
    bool available = false; // false: namespaces can't be made here (not root, no unshare)
    std::string failure;
};

PrivateNetworkResult runInPrivateNetwork(const std::function<std::string()>& body);

// Ends a test on such a result: skipped when namespaces can't be made here, else failed with what
// failed in the child. Inline, so that the skip reaches the test executable's own GoogleTest.
inline void expectPassedInPrivateNetwork(const PrivateNetworkResult& result)
{
    if (!result.available)
        GTEST_SKIP() << "network namespaces are not available here";
    EXPECT_EQ(result.failure, "");
}

// Brings an interface of the current namespace up or down; false on failure.
bool setLinkUp(const char* name, bool up);

// Waits (at most a few seconds) until the kernel reports an interface as running. The kernel sets a
// link's operational state asynchronously after it comes up, so a check right after `link set up`
// can still see it down.
bool waitForLinkRunning(const char* name);

// Waits (at most 10 s) until no IPv6 address of the current namespace is still tentative, that is until
// the kernel's duplicate address detection let each one be used.
bool waitForFinalAddresses();

// Runs an `ip` command line in the current namespace; true when it exits with 0.
bool runIp(const std::string& arguments);

// In a private namespace: brings lo up and a veth pair with an address up, without a default route, so
// that the machine counts as connected while nothing can leave it. Empty on success, else what failed.
std::string bringUpIsolatedNetwork();

} // namespace testsupport
