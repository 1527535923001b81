#pragma once

#include <functional>

namespace PostwayNameSpace {

// Runs one agent call on the calling thread and contains every failure: true when the body returned,
// false when it threw anything. Any number of threads may call it at once.
bool Exec(const std::function<void()>& body);

} // namespace PostwayNameSpace
