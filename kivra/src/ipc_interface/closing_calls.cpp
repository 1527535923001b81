/*
 * Wraps the agent calls a closing window makes, each sending this program's profile id with a
 * time-out the caller picks; only the wait for the profile removal uses the default call time-out.
 */
#include "ipc_interface/closing_calls.h"

#include "app_global/profile_id.h"

#include <agentcall/result_rules.h>

#include <optional>

namespace ipc_interface::closing {

namespace rules = agentcall::rules;

using toolbox::utility_structs::WindowInfo;

void awaitCurrentProfileRemoval()
{
    app_global::waitForCurrentProfileRemoval(std::chrono::milliseconds(agentcall::kDefaultTimeout));
}

void stopPlayTone(int timeoutMs)
{
    // The reply is not read, so a tone that the agent did not stop is not reported.
    rules::call(QStringLiteral("stopPlayTone"), { app_global::profileID() }, timeoutMs);
}

bool getWindowInfo(WindowInfo& info, int timeoutMs)
{
    const std::optional<WindowInfo> stored = rules::record<WindowInfo>(
        rules::call(QStringLiteral("getWindowInfo"), { app_global::profileID() }, timeoutMs));
    if (!stored)
        return false;
    info = *stored;
    return true;
}

} // namespace ipc_interface::closing
