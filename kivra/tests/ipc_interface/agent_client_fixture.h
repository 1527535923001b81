#pragma once

#include <testsupport/fake_agent.h>
#include <testsupport/log_section.h>

#include <gtest/gtest.h>

#include <QString>

namespace agentclient_test {

// The profile id the tests' main program runs for.
constexpr int kOwnId = 7;

// The entries this process's log wrote between two points of a test. The log is the process's one
// log, started on a file in the test's private folder.
class LogSection : public testsupport::LogSection
{
public:
    LogSection();
};

// A loopback TCP port that refuses connections for as long as the object lives: bound but not
// listening, so that no other process gets it meanwhile.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The agent's side: a fake agent on the real bus whose client-send port the port table names, and this
// program's profile id set.
class AgentClientTest : public ::testing::Test
{
protected:
    void SetUp() override;

    testsupport::FakeAgent agent_;
};

} // namespace agentclient_test
