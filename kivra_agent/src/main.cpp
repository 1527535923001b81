/*
 * Program entry point; the agent's whole run and exit code come from runAgent.
 */
#include "agent_main.h"

int main(int argc, char* argv[])
{
    return kivra_agent::runAgent(argc, argv);
}
