#pragma once

#include <testsupport/fake_agent.h>

#include <string>

namespace kivra_test {

// The agent's "getBinaryResource" for the kivra:// pages of tests/data: the file at the requested path
// inside that folder, Base64, or a failed reply when there is none (or the path leaves the folder).
std::string servePackFile(const testsupport::FakeAgent::Request& request);

} // namespace kivra_test
