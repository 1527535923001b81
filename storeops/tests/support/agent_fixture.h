#pragma once

#include <storeops/db/json_db.h>
#include <storeops/monotonic_clock_if.h>
#include <storeops/profile/agent_context.h>

#include <toolbox/utility_structs/profile_info.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// A clock the test moves by hand.
class FakeClock : public storeops::MonotonicClockIF
{
public:
    std::int64_t nowMs() const override { return now_; }
    void advance(std::int64_t ms) { now_ += ms; }

private:
    std::atomic<std::int64_t> now_ { 1000000 };
};

// A fresh settings store in the user's application-data folder, set as the agent's context with a
// fake clock and a 1366 × 768 primary screen; everything is gone again after the test.
class AgentFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static toolbox::utility_structs::ProfileInfo merchant(const QString& name);

    QTemporaryDir resources;
    std::unique_ptr<storeops::json_db::JsonDB> store;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};
