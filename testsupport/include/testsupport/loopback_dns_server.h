#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// A DNS server on 127.0.0.1 (a free port) that serves on its own thread. Each query is answered with
// what `answer` builds from it, called on that thread with the query's bytes and the offset just past
// its question (name, type and class); an empty answer, or no `answer`, leaves the query unanswered as
// a silent server would. Construct and destroy on one thread; the getters may be called from any thread.
class LoopbackDnsServer
{
public:
    using Answer = std::function<std::string(const std::string& query, std::size_t questionEnd)>;

    explicit LoopbackDnsServer(Answer answer = Answer());
    ~LoopbackDnsServer();
    LoopbackDnsServer(const LoopbackDnsServer&) = delete;
    LoopbackDnsServer& operator=(const LoopbackDnsServer&) = delete;

    // "127.0.0.1:<port>"
    QString server() const;
    // Queries received so far, answered or not.
    int queries() const;
    // The name asked for last, dotted.
    QString lastQuestion() const;

    // The start of every answer: the query's id, a response with recursion available, one question
    // and `answerCount` answers, then the question itself.
    static std::string replyHead(const std::string& query, std::size_t questionEnd, int answerCount);

private:
    void serve();

    Answer answer_;
    int fd_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_ { false };
    std::atomic<int> queries_ { 0 };
    mutable std::mutex mutex_; // guards lastQuestion_
    QString lastQuestion_;
    std::thread worker_;
};

} // namespace testsupport
