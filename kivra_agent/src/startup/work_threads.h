#pragma once

namespace kivra_agent {

class WorkThreadManager;

// Makes the agent's workers, registers them with the manager in their order and starts them; a worker that
// cannot be registered is logged and left out. Nothing without a manager. GUI thread.
void registerWorkThreads(WorkThreadManager* manager);

} // namespace kivra_agent
