/*
 * Tests testUrl against the loopback server, expecting the status of a HEAD request, the user
 * agent sent only when one is given, and 0 when nothing answers or the URL is not HTTP.
 */
#include "loopback_http_server.h"

#include <netfetch/utility.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using transporter::utility::testUrl;

namespace {

// A loopback port that nothing listens on.
quint16 closedPort()
{
    // Binding to port 0 lets the kernel choose a free loopback port, which getsockname reads back;
    // once the socket is closed, nothing listens there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(TestUrl, GivesTheStatusOfAHeadRequest)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    LoopbackHttpServer::Response page;
    page.body = "<html></html>";
    server.setResponse("/", page);

    EXPECT_EQ(testUrl(server.url(QStringLiteral("/")), QStringLiteral("KivraTest/1.0"), 0), 200);
    // No response is set for "/missing", and the test expects 404 for it.
    EXPECT_EQ(testUrl(server.url(QStringLiteral("/missing")), QString(), 5), 404);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].headers.value("user-agent"), "KivraTest/1.0");
    // The second call passed an empty user agent, so its request must carry no user-agent header.
    EXPECT_FALSE(requests[1].headers.contains("user-agent"));
}

TEST(TestUrl, NoAnswerGivesZero)
{
    EXPECT_EQ(testUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()), QString(), 0), 0);
    // The file exists on most systems, yet a non-HTTP URL must still give 0.
    EXPECT_EQ(testUrl(QStringLiteral("file:///etc/hostname"), QString(), 0), 0);
}

} // namespace
