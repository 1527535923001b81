/*
 * Tests IcmpProxyProber through single probe calls, each given a ProbeBudget of one minute. The
 * first two tests skip when the probe reports failed, which they take to mean no ICMP socket could
 * be opened. The last test stops the budget before probing and expects no echo to be sent and no
 * failure to be reported.
 */
#include "service_utility/icmp_proxy_prober.h"
#include "service_utility/probe_budget.h"

#include <gtest/gtest.h>

#include <chrono>

using storeops::IcmpProxyProber;
using storeops::ProbeBudget;

TEST(IcmpProxyProber, SumsUpEachEchoOnLoopback)
{
    ProbeBudget budget(std::chrono::minutes(1));
    const auto info = IcmpProxyProber().probe(QStringLiteral("http://127.0.0.1"), 3, 0, budget);
    if (info.failed)
        GTEST_SKIP() << "no ICMP socket may be opened here";
    EXPECT_EQ(info.host, "127.0.0.1");
    EXPECT_EQ(info.sent, 3);
    EXPECT_EQ(info.lost, 0);
    EXPECT_EQ(info.address, "127.0.0.1");
    EXPECT_LE(info.minTime, info.averageTime);
    EXPECT_LE(info.averageTime, info.maxTime);
}

TEST(IcmpProxyProber, AnUnresolvableHostLosesEveryEcho)
{
    ProbeBudget budget(std::chrono::minutes(1));
    // The name starts with a dash and cannot be resolved, so both echoes count as sent and lost,
    // and the average time stays 0.
    const auto info = IcmpProxyProber().probe(QStringLiteral("-host.invalid"), 2, 0, budget);
    if (info.failed)
        GTEST_SKIP() << "no ICMP socket may be opened here";
    EXPECT_EQ(info.sent, 2);
    EXPECT_EQ(info.lost, 2);
    EXPECT_EQ(info.averageTime, 0u);
}

TEST(IcmpProxyProber, ASpentBudgetSendsNothingMore)
{
    ProbeBudget budget(std::chrono::minutes(1));
    budget.stop();
    // Even with 20 echoes and an interval of 3000, a stopped budget means nothing is sent. That
    // counts as a normal result rather than a failure.
    const auto info = IcmpProxyProber().probe(QStringLiteral("127.0.0.1"), 20, 3000, budget);
    EXPECT_EQ(info.sent, 0);
    EXPECT_FALSE(info.failed);
}
