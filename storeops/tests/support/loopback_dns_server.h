#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// A DNS server on 127.0.0.1 with a free port that answers every query with one A record of a fixed
// address, or stays silent when it has none. Serves on its own thread.
class LoopbackDnsServer
{
public:
    explicit LoopbackDnsServer(const QString& address = QString());
    ~LoopbackDnsServer();
    LoopbackDnsServer(const LoopbackDnsServer&) = delete;
    LoopbackDnsServer& operator=(const LoopbackDnsServer&) = delete;

    // "127.0.0.1:<port>"
    QString server() const;
    // The name asked for last, dotted.
    QString lastQuestion() const;

private:
    void serve();
    std::string answer(const unsigned char* query, size_t length, size_t questionEnd) const;

    QString address_;
    int fd_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_ { false };
    mutable std::mutex mutex_;
    QString lastQuestion_;
    std::thread worker_;
};
