/*
 * Runs a one-socket UDP DNS responder on a free loopback port. The constructor binds the socket
 * and starts a worker. serve polls for queries, records the asked name and, when an address was
 * given, sends back answer's reply carrying it. The destructor raises stopping_, joins the worker
 * and closes the socket. lastQuestion is read under the mutex because the worker writes it.
 */
#include "support/loopback_dns_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QStringList>

LoopbackDnsServer::LoopbackDnsServer(const QString& address)
    : address_(address)
{
    // If socket, bind or getsockname fails, the constructor returns without a worker, port_ keeps
    // its initial value and nothing ever answers.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound {};
    bound.sin_family = AF_INET;
    // The port is left at zero so the kernel picks a free one, which getsockname then reads back.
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
    // The worker checks stopping_ after each poll of at most 50 ms, so the join waits no longer
    // than about that.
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

QString LoopbackDnsServer::lastQuestion() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastQuestion_;
}

void LoopbackDnsServer::serve()
{
    unsigned char query[512];
    while (!stopping_) {
        pollfd readable { fd_, POLLIN, 0 };
        if (::poll(&readable, 1, 50) <= 0)
            continue;
        sockaddr_in from {};
        socklen_t fromLength = sizeof(from);
        const ssize_t length
            = ::recvfrom(fd_, query, sizeof(query), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // A datagram shorter than the 12-byte header is ignored.
        if (length < 12)
            continue;
        QStringList labels;
        size_t at = 12;
        // Each label is a length byte followed by that many bytes, so the bytes 4 "shop" 7
        // "example" 0 give "shop.example". Parsing stops at the zero byte, at the end of the data,
        // or at a label that would run past it.
        while (at < static_cast<size_t>(length) && query[at] != 0
            && at + 1 + query[at] <= static_cast<size_t>(length)) {
            labels << QString::fromLatin1(reinterpret_cast<const char*>(query) + at + 1, query[at]);
            at += query[at] + 1u;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The name is recorded even when no reply follows, so a silent server still shows what
            // was asked.
            lastQuestion_ = labels.join(QLatin1Char('.'));
        }
        // at sits on the zero byte; adding 1 for that byte and 4 for type and class gives the
        // index just past the question. For "shop.example", at is 12+5+8 = 25 and questionEnd is
        // 30.
        const size_t questionEnd = at + 5; // the root label, type and class
        // An empty address keeps the server silent, and a query whose question is cut short gets
        // no reply.
        if (address_.isEmpty() || questionEnd > static_cast<size_t>(length))
            continue;
        const std::string reply = answer(query, static_cast<size_t>(length), questionEnd);
        ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}

// Builds the reply: the query's two-byte id, a fixed header, the query's question bytes from
// offset 12 up to questionEnd, then one answer record.
std::string LoopbackDnsServer::answer(const unsigned char* query, size_t, size_t questionEnd) const
{
    // Same id, a response with recursion available, one question, one answer.
    std::string reply(reinterpret_cast<const char*>(query), 2);
    reply += std::string("\x81\x80\x00\x01\x00\x01\x00\x00\x00\x00", 10);
    reply.append(reinterpret_cast<const char*>(query) + 12, questionEnd - 12);
    in_addr address {};
    inet_pton(AF_INET, address_.toLatin1().constData(), &address);
    // A pointer to the question's name, type A, class IN, TTL 60, four bytes of address.
    reply += std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 12);
    reply.append(reinterpret_cast<const char*>(&address), 4);
    return reply;
}
