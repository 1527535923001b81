#pragma once

namespace kivra_agent {

// The agent's whole run, from main(): 0 after a normal run, 1 when it refuses to run.
int runAgent(int argc, char* argv[]);

} // namespace kivra_agent
