#include "platform/tcp_send_queue.h"
#include "testsupport/hang_bound.h"
#include "testsupport/held_connections.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using hostos::platform::sendQueuesOn;
using hostos::platform::sendQueuesTo;
using hostos::platform::unsentBytesTo;
using namespace std::chrono_literals;

namespace {

// A printer on loopback that reads nothing, with the smallest buffer the kernel gives: a client's bytes
// beyond it stay in the client's send queue. Its connections wait in its queue, never accepted.
class StalledPrinter
{
public:
    StalledPrinter()
    {
        fd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int smallest = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        socklen_t length = sizeof address;
        // Dual-stack on the IPv6 wildcard, so that both kinds of socket reach it at 127.0.0.1.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 64) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin6_port);
    }
    ~StalledPrinter()
    {
        for (const int client : clients_)
            ::close(client);
        ::close(fd_);
    }
    quint16 port() const { return port_; }

    // A client of the family, that wrote until its send queue was full; its key as the host's tables name
    // it, or an empty text on failure.
    QString connect(int family)
    {
        const int client = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0)
            return QString();
        clients_.push_back(client);
        const int small = 16384;
        ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        sockaddr_storage printer {};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* ipv4 = reinterpret_cast<sockaddr_in*>(&printer);
            ipv4->sin_family = AF_INET;
            ipv4->sin_port = htons(port_);
            ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        } else {
            auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&printer);
            ipv6->sin6_family = AF_INET6;
            ipv6->sin6_port = htons(port_);
            ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &ipv6->sin6_addr);
            length = sizeof(sockaddr_in6);
        }
        if (::connect(client, reinterpret_cast<sockaddr*>(&printer), length) != 0)
            return QString();
        ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL) | O_NONBLOCK);
        const std::vector<char> bytes(65536, 'x');
        while (::write(client, bytes.data(), bytes.size()) > 0) { }
        sockaddr_storage local {};
        length = sizeof local;
        ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
        char text[INET6_ADDRSTRLEN] = {};
        QString key;
        if (family == AF_INET) {
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(&local);
            ::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
            key = QStringLiteral("tcp %1:%2").arg(QString::fromLatin1(text)).arg(ntohs(ipv4->sin_port));
        } else {
            const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(&local);
            ::inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text);
            key = QStringLiteral("tcp6 [%1]:%2").arg(QString::fromLatin1(text)).arg(ntohs(ipv6->sin6_port));
        }
        clientOf_.insert(key, client);
        return key;
    }

    // The bytes the clients' own sockets hold unsent, by key.
    QMap<QString, qint64> heldByClients(const QStringList& keys) const
    {
        QMap<QString, qint64> held;
        for (const QString& key : keys) {
            int queued = 0;
            if (::ioctl(clientOf_.value(key, -1), SIOCOUTQ, &queued) == 0)
                held.insert(key, queued);
        }
        return held;
    }

    // Ends the client at once, sending a reset, so that it leaves nothing in the host's tables.
    void reset(const QString& key)
    {
        const int client = clientOf_.take(key);
        const linger abort { 1, 0 };
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(client);
        clients_.erase(std::find(clients_.begin(), clients_.end(), client));
    }

private:
    int fd_ = -1;
    quint16 port_ = 0;
    std::vector<int> clients_;
    QMap<QString, int> clientOf_;
};

// The entries of the host's tables of TCP sockets, read whole.
int tableEntries()
{
    int entries = 0;
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line);
        while (std::getline(file, line))
            ++entries;
    }
    return entries;
}

// Asks what the host holds for the printer until two readings of the clients' own queues around the
// question agree, `expected` then holding them: the clients' queues settle once the printer's buffer is
// full.
template <typename Ask>
bool askSettled(
    const StalledPrinter& printer, const QStringList& keys, Ask ask, QMap<QString, qint64>& expected)
{
    const auto guard = std::chrono::steady_clock::now() + testsupport::kHangBound;
    while (std::chrono::steady_clock::now() < guard) {
        expected = printer.heldByClients(keys);
        ask();
        if (printer.heldByClients(keys) == expected)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Beside thousands of other connections (more than 8,192 entries in the host's tables, where a table
// read as a file of size 0 once came to an end), each connection to the printer is found, from an IPv4
// socket or an IPv6 one, with the bytes it holds; looked up alone, those still open are.
TEST(TcpSendQueueTest, EveryConnectionToThePrinterIsFoundBesideThousandsOfOthers)
{
    const testsupport::HeldConnections others(4300);
    ASSERT_TRUE(others.isHeld()) << others.error().toStdString();
    ASSERT_GT(tableEntries(), 8192);
    StalledPrinter printer;
    ASSERT_NE(printer.port(), 0);
    QStringList keys;
    for (int client = 0; client < 20; ++client) {
        keys.append(printer.connect(client % 4 == 3 ? AF_INET6 : AF_INET));
        ASSERT_FALSE(keys.back().isEmpty()) << client;
    }

    QMap<QString, qint64> expected;
    std::optional<QMap<QString, qint64>> listed;
    qint64 unsent = 0;
    ASSERT_TRUE(askSettled(
        printer, keys,
        [&] {
            listed = sendQueuesTo(QStringLiteral("127.0.0.1"), printer.port());
            unsent = unsentBytesTo(QStringLiteral("127.0.0.1"), printer.port());
        },
        expected));
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, expected);
    qint64 total = 0;
    for (const qint64 held : expected) {
        EXPECT_GT(held, 0);
        total += held;
    }
    EXPECT_EQ(unsent, total);

    printer.reset(keys[0]);
    std::optional<QMap<QString, qint64>> followed;
    ASSERT_TRUE(askSettled(
        printer, keys.mid(1),
        [&] { followed = sendQueuesOn(QStringLiteral("127.0.0.1"), printer.port(), keys); }, expected));
    ASSERT_TRUE(followed.has_value());
    EXPECT_EQ(*followed, expected);
}

} // namespace
