/*
 * Answers DNS queries over UDP on a free loopback port from a worker thread, which polls every 50
 * ms so that the destructor's stop flag ends it. Each datagram of at least 12 bytes is counted,
 * its question name is stored for lastQuestion(), and the Answer callback receives the query and
 * the offset where its question ends; a non-empty result is sent back to the sender.
 */
#include "testsupport/loopback_dns_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QStringList>

namespace testsupport {

LoopbackDnsServer::LoopbackDnsServer(Answer answer)
    : answer_(std::move(answer))
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound {};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(bound);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0
        || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return;
    port_ = ntohs(bound.sin_port);
    worker_ = std::thread([this] { serve(); });
}

LoopbackDnsServer::~LoopbackDnsServer()
{
    stopping_ = true;
    if (worker_.joinable())
        worker_.join();
    if (fd_ >= 0)
        ::close(fd_);
}

QString LoopbackDnsServer::server() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

int LoopbackDnsServer::queries() const
{
    return queries_;
}

QString LoopbackDnsServer::lastQuestion() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastQuestion_;
}

// The query's two-byte ID and fixed header bytes, answerCount as one byte (only its low byte is
// kept), four zero bytes, then the query's question copied from offset 12 up to questionEnd.
std::string LoopbackDnsServer::replyHead(const std::string& query, std::size_t questionEnd, int answerCount)
{
    std::string reply = query.substr(0, 2);
    reply += std::string("\x81\x80\x00\x01\x00", 5);
    reply += static_cast<char>(answerCount);
    reply += std::string("\x00\x00\x00\x00", 4);
    reply.append(query, 12, questionEnd - 12);
    return reply;
}

void LoopbackDnsServer::serve()
{
    char buffer[512];
    while (!stopping_) {
        pollfd readable { fd_, POLLIN, 0 };
        if (::poll(&readable, 1, 50) <= 0)
            continue;
        sockaddr_in from {};
        socklen_t fromLength = sizeof(from);
        const ssize_t length
            = ::recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 12)
            continue;
        ++queries_;
        const std::string query(buffer, static_cast<std::size_t>(length));
        QStringList labels;
        // Labels are length-prefixed: for the name a.bc the bytes from 12 are 1 'a' 2 'b' 'c' 0,
        // so the loop stops with at = 17, on the root byte.
        std::size_t at = 12;
        while (at < query.size() && query[at] != 0) {
            const std::size_t labelLength = static_cast<unsigned char>(query[at]);
            if (at + 1 + labelLength > query.size())
                break;
            labels << QString::fromLatin1(query.data() + at + 1, static_cast<int>(labelLength));
            at += 1 + labelLength;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lastQuestion_ = labels.join(QLatin1Char('.'));
        }
        // With at = 17 this gives 22: one root byte, two bytes of type, two of class.
        const std::size_t questionEnd = at + 5; // the root label, type and class
        if (!answer_ || questionEnd > query.size())
            continue;
        const std::string reply = answer_(query, questionEnd);
        if (!reply.empty())
            ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}

} // namespace testsupport
