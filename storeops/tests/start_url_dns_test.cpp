/*
 * Runs the same startUrlDnsMatches check with the support LoopbackDnsServer, which answers with
 * the address given as a string. A server built without an address never replies, which makes it
 * the silent one.
 */
#include "service_utility/start_url_dns.h"
#include "support/loopback_dns_server.h"

#include <gtest/gtest.h>

TEST(StartUrlDns, SameFirstAddressMatches)
{
    LoopbackDnsServer local("10.1.1.1");
    LoopbackDnsServer sameAnswer("10.1.1.1");
    LoopbackDnsServer otherAnswer("10.2.2.2");
    LoopbackDnsServer silent;
    const QString url = "https://shop.example/app/index.html";
    EXPECT_TRUE(storeops::startUrlDnsMatches(url, { local.server() }, { sameAnswer.server() }));
    EXPECT_FALSE(storeops::startUrlDnsMatches(url, { local.server() }, { otherAnswer.server() }));
    EXPECT_FALSE(storeops::startUrlDnsMatches(url, { silent.server() }, { sameAnswer.server() }));
    EXPECT_EQ(local.lastQuestion(), "shop.example");
}
