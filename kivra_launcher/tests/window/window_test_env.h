#pragma once

#include <testsupport/fake_agent.h>

namespace window_test {

// The fake agent of the test process; it answers every launcher page with a small fixture page.
extern testsupport::FakeAgent* agent;

void serveFixturePage(testsupport::FakeAgent& agent);

} // namespace window_test
