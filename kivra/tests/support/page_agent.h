#pragma once

#include <testsupport/fake_agent.h>

namespace kivra_test {

// Starts the fake agent that the pages of an in-process engine talk to: on the process's bus and log
// (errors only), the program's ports pointed at it, as the agent of the profile, serving the kivra://
// pages of tests/data. False when it could not start.
bool startPageAgent(testsupport::FakeAgent& agent, int profileId);

// Starts the program's engine as its start-up does; false when it gave no client.
bool startEngine();

} // namespace kivra_test
