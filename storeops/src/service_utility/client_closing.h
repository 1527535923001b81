#pragma once

#include <chrono>
#include <functional>

namespace storeops::utility {

// How long the agent keeps asking main programs that don't exit before it goes on without them.
constexpr std::chrono::milliseconds kCloseClientsLimit { 30000 };

// closeRelationalExe with the check for a running main program and the limit given: sends
// "closeLauncher" once, then "closeApp" to every profile every 200 ms while mainProgramRuns() says
// so, until `limit` has passed.
void closeClients(const std::function<bool()>& mainProgramRuns, std::chrono::milliseconds limit);

} // namespace storeops::utility
