/*
 * Tests the host-name helpers against a DNS server on the loopback interface. Each lookup test
 * passes that server's address as the only server to checkDNS or getIpByHostFromDNS, and some give
 * it a function that builds the reply from the raw query.
 */
#include <hostos/network.h>
#include <testsupport/loopback_dns_server.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hostos::network;
using testsupport::LoopbackDnsServer;

namespace {

// Answers every query with a CNAME followed by two A records.
std::string aliasChainAnswer(const std::string& query, std::size_t questionEnd)
{
    std::string reply = LoopbackDnsServer::replyHead(query, questionEnd, 3);
    const std::string questionName("\xc0\x0c", 2);
    const std::string alias = std::string("\x05"
                                          "alias"
                                          "\x07"
                                          "example"
                                          "\x00",
        15);
    // The alias name starts 12 bytes past the current end: 2 bytes of name pointer, 9 fixed bytes
    // and the length byte appended just before it.
    const size_t aliasOffset = reply.size() + 12;
    reply
        += questionName + std::string("\x00\x05\x00\x01\x00\x00\x00\x3c\x00", 9) + char(alias.size()) + alias;
    const std::string aliasPointer("\xc0\x00", 2);
    std::string pointer = aliasPointer;
    // Only the pointer's low byte is set, so this holds only while the alias starts within the
    // first 256 bytes of the reply.
    pointer[1] = static_cast<char>(aliasOffset);
    for (const char* address : { "\x0a\x00\x00\x01", "\x0a\x00\x00\x02" })
        reply += pointer + std::string("\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 10)
            + std::string(address, 4);
    return reply;
}

TEST(RemoveScheme, StripsOnlyLowerCaseHttp)
{
    const std::pair<const char*, const char*> cases[] = {
        { "http://shop.example.com", "shop.example.com" },
        { "shop.example.com", "shop.example.com" },
        { "https://shop.example.com", "https://shop.example.com" },
        { "HTTP://shop.example.com", "HTTP://shop.example.com" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(removeScheme(QString::fromUtf8(c.first)), QString::fromUtf8(c.second)) << c.first;
}

TEST(CheckDns, AliasChainGivesOnlyTheAddresses)
{
    LoopbackDnsServer dns(aliasChainAnswer);
    const std::vector<std::string> servers { dns.server().toStdString() };
    const std::vector<std::string> expected { "10.0.0.1", "10.0.0.2" };
    // checkDNS accepts a URL with its scheme and returns only the addresses, not the alias;
    // getIpByHostFromDNS gives the first of them.
    EXPECT_EQ(checkDNS("http://shop.example", servers), expected);
    EXPECT_EQ(
        getIpByHostFromDNS(QStringLiteral("shop.example"), { dns.server() }), QStringLiteral("10.0.0.1"));
}

TEST(CheckDns, SilentServerGivesNothing)
{
    LoopbackDnsServer dns;
    EXPECT_TRUE(checkDNS("shop.example", { dns.server().toStdString() }).empty());
    // At least one query arrived, so the empty result comes from the missing answer, not from a
    // request that was never sent.
    EXPECT_GE(dns.queries(), 1);
    EXPECT_TRUE(getIpByHostFromDNS(QStringLiteral("shop.example"), { dns.server() }).isEmpty());
}

TEST(CheckDns, UnusableServerListGivesNothing)
{
    EXPECT_TRUE(checkDNS("shop.example", { "not-an-address" }).empty());
    // Port 99999 lies beyond the 16-bit port range, so this server string cannot be used either.
    EXPECT_TRUE(checkDNS("shop.example", { "127.0.0.1:99999" }).empty());
}

} // namespace
