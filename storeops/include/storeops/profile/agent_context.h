#pragma once

#include <QRect>

#include <functional>
#include <memory>

namespace storeops {

namespace json_db {
class JsonDB;
}
class MonotonicClockIF;

// What the profiles, the proxy selection and the agent's service utilities stand on. The agent keeps the
// defaults (its own settings store, the steady clock, Qt's primary screen); tests set their own before
// any of those run. Read from any thread.
struct AgentContext
{
    json_db::JsonDB* store = nullptr; // not owned; outlives every use. The agent's store when null
    std::shared_ptr<const MonotonicClockIF> clock; // the steady clock when null
    std::function<QRect()> primaryScreen; // Qt's primary screen when empty
};

// Also empties the profile registry, which refills from the new store.
void setAgentContext(const AgentContext& context);

// The store of the context, or the agent's store (json_db::JsonDB::db()).
json_db::JsonDB& settingsStore();
// The clock of the context, or the steady clock.
std::shared_ptr<const MonotonicClockIF> monotonicClock();
// The primary screen's geometry, through the context's source when it has one.
QRect primaryScreenGeometry();

} // namespace storeops
