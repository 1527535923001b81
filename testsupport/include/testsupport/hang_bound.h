#pragma once

#include <chrono>

namespace testsupport {

// The bound of every wait in a test for what a program, its engine, an agent or a server does: reached
// only by a hang. A machine busy with builds and sanitized runs makes an engine's start take many times
// its usual time; a test that measures speed belongs in a benchmark instead.
constexpr int kHangBoundMs = 120000;
constexpr std::chrono::milliseconds kHangBound { kHangBoundMs };

} // namespace testsupport
