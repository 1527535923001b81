/*
 * Checks startUrlDnsMatches against loopback DNS servers whose replies come from a callback.
 * answerWith builds one reply carrying a single A record for a fixed IPv4 address, appended after
 * the head that replyHead derives from the query. The URL's host is asked of both server lists: a
 * match needs the same first address, and a server that never answers makes the check fail.
 * lastQuestion shows that only the host name is queried, without scheme or path.
 */
#include "service_utility/start_url_dns.h"

#include <testsupport/loopback_dns_server.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

using testsupport::LoopbackDnsServer;

namespace {

// Answers every query with one A record of `address`.
LoopbackDnsServer::Answer answerWith(const char* address)
{
    // The address is copied into the lambda, so the answer stays valid after the caller's string
    // is gone.
    return [address = std::string(address)](const std::string& query, std::size_t questionEnd) {
        std::string reply = LoopbackDnsServer::replyHead(query, questionEnd, 1);
        in_addr bytes {};
        // inet_pton writes the address in network byte order, so its four bytes go into the record
        // unchanged.
        inet_pton(AF_INET, address.c_str(), &bytes);
        // A pointer to the question's name, type A, class IN, TTL 60, four bytes of address.
        reply += std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 12);
        reply.append(reinterpret_cast<const char*>(&bytes), 4);
        return reply;
    };
}

} // namespace

TEST(StartUrlDns, SameFirstAddressMatches)
{
    LoopbackDnsServer local(answerWith("10.1.1.1"));
    LoopbackDnsServer sameAnswer(answerWith("10.1.1.1"));
    LoopbackDnsServer otherAnswer(answerWith("10.2.2.2"));
    LoopbackDnsServer silent;
    const QString url = "https://shop.example/app/index.html";
    EXPECT_TRUE(storeops::startUrlDnsMatches(url, { local.server() }, { sameAnswer.server() }));
    EXPECT_FALSE(storeops::startUrlDnsMatches(url, { local.server() }, { otherAnswer.server() }));
    EXPECT_FALSE(storeops::startUrlDnsMatches(url, { silent.server() }, { sameAnswer.server() }));
    EXPECT_EQ(local.lastQuestion(), "shop.example");
}
