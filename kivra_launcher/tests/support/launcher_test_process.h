#pragma once

#include <testsupport/fake_agent.h>
#include <testsupport/log_section.h>

#include <gtest/gtest.h>

#include <QString>

namespace launcher_test {

// What every in-process test of the launcher shares: an offscreen application, the bus context, the log
// (on a file in the process's private folder) and, as working directory, a folder of its own for the
// marker files. Made on first use.
void ensureTestProcess();

// The log's text written from now on, read once the log thread wrote an end mark (bounded wait).
class LogSection : public testsupport::LogSection
{
public:
    LogSection();
};

// A fake agent on the real bus, named by the port table, whose single-instance mutex this process holds,
// so that no call tries to start a real agent.
class AgentTest : public ::testing::Test
{
protected:
    void SetUp() override;
    testsupport::FakeAgent agent_;
};

} // namespace launcher_test
