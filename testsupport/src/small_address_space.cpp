/*
 * Runs work in a forked child whose address space is capped at its mapped size plus room bytes,
 * and turns the child's end into a gtest assertion result. Exit 0 is success; a signal, an
 * exhausted allocation, a limit that could not be set or any other exit code is a failure naming
 * it.
 */
#include "testsupport/small_address_space.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <new>

namespace testsupport {
namespace {

// Exit codes the child reserves; a work function that returns 120 or 121 itself is reported the
// same way.
constexpr int kOutOfMemory = 120;
constexpr int kNoLimit = 121;

// The bytes the process has mapped, from /proc/self/statm; 0 when it cannot be read.
std::size_t mappedBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    unsigned long pages = 0;
    const int read = std::fscanf(statm, "%lu", &pages);
    std::fclose(statm);
    // The first statm field is the total size in pages; for example, 50000 pages of 4096 bytes
    // give 204800000 bytes.
    return read == 1 ? pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

[[noreturn]] void runChild(std::size_t room, const std::function<int()>& work)
{
    const std::size_t mapped = mappedBytes();
    // Soft and hard limits are set alike, so an unprivileged child cannot raise the limit again.
    const rlimit limit { mapped + room, mapped + room };
    // Without a readable size the cap would be room alone, so the child reports that no limit was
    // set.
    if (mapped == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        _exit(kNoLimit);
    try {
        // _exit skips destructors and atexit handlers, so the child does not run the parent's
        // cleanup on its copied state.
        _exit(work());
    } catch (const std::bad_alloc&) {
        _exit(kOutOfMemory);
    }
}

} // namespace

::testing::AssertionResult ranInSmallAddressSpace(std::size_t room, const std::function<int()>& work)
{
    const pid_t child = fork();
    if (child == -1)
        return ::testing::AssertionFailure() << "fork failed";
    if (child == 0)
        runChild(room, work);
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return ::testing::AssertionFailure() << "waitpid failed";
    if (WIFSIGNALED(status))
        return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
    switch (WEXITSTATUS(status)) {
    case 0:
        return ::testing::AssertionSuccess();
    case kOutOfMemory:
        return ::testing::AssertionFailure() << "out of memory";
    case kNoLimit:
        return ::testing::AssertionFailure() << "could not limit the address space";
    default:
        return ::testing::AssertionFailure() << "exit code " << WEXITSTATUS(status);
    }
}

} // namespace testsupport
