#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

namespace testsupport {

// Runs `work` in a child process whose address space may grow by no more than `room` bytes beyond what
// the process has mapped when it starts, so that work that asks for far more memory fails there instead
// of swamping the machine. Succeeds when `work` returned 0; fails with its exit code, "out of memory"
// when an allocation failed, or the signal that ended it. Fork: call it while the test has no other
// thread working in what `work` uses.
::testing::AssertionResult ranInSmallAddressSpace(std::size_t room, const std::function<int()>& work);

} // namespace testsupport
