/*
 * Keeps one process-wide AgentContext behind a mutex and serves its store, clock and screen
 * geometry, each falling back to the system default when the context leaves it unset. Readers copy
 * the whole context under the lock and use the copy after releasing it.
 */
#include "storeops/profile/agent_context.h"

#include "storeops/db/json_db.h"

#include "profile/profile_registry_reset.h"
#include "profile/steady_clock.h"

#include <hostos/sys/desktop.h>

#include <mutex>

namespace storeops {

namespace {

struct ContextHolder
{
    std::mutex mutex; // guards context
    AgentContext context;
};

ContextHolder& holder()
{
    static ContextHolder instance;
    return instance;
}

AgentContext currentContext()
{
    ContextHolder& h = holder();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.context;
}

} // namespace

void setAgentContext(const AgentContext& context)
{
    {
        ContextHolder& h = holder();
        std::lock_guard<std::mutex> lock(h.mutex);
        h.context = context;
    }
    // Runs after the context lock is released, so the registry lock is never taken inside it; the
    // profiles dropped here hold the clock of the old context.
    clearProfileRegistry();
}

json_db::JsonDB& settingsStore()
{
    auto* store = currentContext().store;
    return store ? *store : *json_db::JsonDB::db();
}

std::shared_ptr<const MonotonicClockIF> monotonicClock()
{
    static const auto steady = std::make_shared<const SteadyClock>();
    const auto clock = currentContext().clock;
    return clock ? clock : steady;
}

QRect primaryScreenGeometry()
{
    const auto screen = currentContext().primaryScreen;
    return screen ? screen() : hostos::sys::screenResolution();
}

} // namespace storeops
