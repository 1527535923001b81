#include <hostos/network.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace hostos::network;

namespace {

// A DNS server on 127.0.0.1 that answers every query with a CNAME followed by two A records, or
// stays silent.
class LoopbackDnsServer
{
public:
    explicit LoopbackDnsServer(bool answers)
        : answers(answers)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        worker = std::thread([this] { serve(); });
    }

    ~LoopbackDnsServer()
    {
        stopping = true;
        if (worker.joinable())
            worker.join();
        if (fd >= 0)
            ::close(fd);
    }

    std::string server() const { return "127.0.0.1:" + std::to_string(port); }
    int queries() const { return received; }

private:
    void serve()
    {
        unsigned char query[512];
        while (!stopping) {
            pollfd readable { fd, POLLIN, 0 };
            if (::poll(&readable, 1, 50) <= 0)
                continue;
            sockaddr_in from {};
            socklen_t fromLength = sizeof(from);
            const ssize_t length
                = ::recvfrom(fd, query, sizeof(query), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (length < 12)
                continue;
            ++received;
            if (!answers)
                continue;
            const std::string reply = answer(query, static_cast<size_t>(length));
            ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    }

    static std::string answer(const unsigned char* query, size_t length)
    {
        // Header: same id, response with recursion available, one question, three answers.
        size_t questionEnd = 12;
        while (questionEnd < length && query[questionEnd] != 0)
            questionEnd += query[questionEnd] + 1u;
        questionEnd += 5; // the root label, type and class
        std::string reply(reinterpret_cast<const char*>(query), 2);
        reply += std::string("\x81\x80\x00\x01\x00\x03\x00\x00\x00\x00", 10);
        reply.append(reinterpret_cast<const char*>(query) + 12, std::min(questionEnd, length) - 12);
        const std::string questionName("\xc0\x0c", 2);
        const std::string alias = std::string("\x05"
                                              "alias"
                                              "\x07"
                                              "example"
                                              "\x00",
            15);
        const size_t aliasOffset = reply.size() + 12;
        reply += questionName + std::string("\x00\x05\x00\x01\x00\x00\x00\x3c\x00", 9) + char(alias.size())
            + alias;
        const std::string aliasPointer("\xc0\x00", 2);
        std::string pointer = aliasPointer;
        pointer[1] = static_cast<char>(aliasOffset);
        for (const char* address : { "\x0a\x00\x00\x01", "\x0a\x00\x00\x02" })
            reply += pointer + std::string("\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 10)
                + std::string(address, 4);
        return reply;
    }

    bool answers;
    int fd = -1;
    quint16 port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> received { 0 };
    std::thread worker;
};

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
    LoopbackDnsServer dns(true);
    const std::vector<std::string> servers { dns.server() };
    const std::vector<std::string> expected { "10.0.0.1", "10.0.0.2" };
    EXPECT_EQ(checkDNS("http://shop.example", servers), expected);
    EXPECT_EQ(getIpByHostFromDNS(QStringLiteral("shop.example"), { QString::fromStdString(dns.server()) }),
        QStringLiteral("10.0.0.1"));
}

TEST(CheckDns, SilentServerGivesNothing)
{
    LoopbackDnsServer dns(false);
    EXPECT_TRUE(checkDNS("shop.example", { dns.server() }).empty());
    EXPECT_GE(dns.queries(), 1);
    EXPECT_TRUE(getIpByHostFromDNS(QStringLiteral("shop.example"), { QString::fromStdString(dns.server()) })
                    .isEmpty());
}

TEST(CheckDns, UnusableServerListGivesNothing)
{
    EXPECT_TRUE(checkDNS("shop.example", { "not-an-address" }).empty());
    EXPECT_TRUE(checkDNS("shop.example", { "127.0.0.1:99999" }).empty());
}

} // namespace
