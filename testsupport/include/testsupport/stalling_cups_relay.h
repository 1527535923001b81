#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace testsupport {

// A relay on a Unix socket of its own in front of the tests' CUPS server: it passes every connection
// through, stalling it as `Stall` says. The first connection is a job's hand-over, the others its queries
// and cancels. Construct and destroy on one thread. Header-only, for the tests and the benchmarks.
class StallingCupsRelay
{
public:
    enum class Stall {
        // From the start, every answer's body reaches the client `pause` after the answer's head, as a
        // busy CUPS sends them now and then (it writes the two apart): nothing is lost, it only comes late.
        AnswerBodies,
        // The others stall from the moment CUPS sent the hand-over a job id.
        // The hand-over carries nothing more to CUPS: the job is made, its document never arrives, and the
        // other connections still reach CUPS.
        HandOverRequests,
        // The hand-over carries its document to CUPS but no answer back: the job is made and may print
        // while the hand-over waits, and the other connections still reach CUPS.
        HandOverAnswers,
        // No connection carries anything more either way: a server that hangs right after Create-Job.
        Everything,
    };

    StallingCupsRelay(const QByteArray& upstream, Stall stall,
        std::chrono::milliseconds pause = std::chrono::milliseconds(0))
        : upstream_(upstream)
        , stall_(stall)
        , pause_(pause)
    {
        path_ = dir_.filePath(QStringLiteral("relay.sock")).toUtf8();
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        const sockaddr_un address = addressOf(path_);
        listening_ = listener_ >= 0 && stop_ >= 0
            && ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::listen(listener_, 16) == 0;
        if (listening_)
            thread_ = std::thread(&StallingCupsRelay::serve, this);
    }
    ~StallingCupsRelay()
    {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
            thread_.join();
        }
        for (const Pair& pair : pairs_) {
            ::close(pair.client);
            ::close(pair.server);
        }
        for (const int fd : { listener_, stop_ }) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    StallingCupsRelay(const StallingCupsRelay&) = delete;
    StallingCupsRelay& operator=(const StallingCupsRelay&) = delete;

    bool isListening() const { return listening_; }
    const QByteArray& path() const { return path_; }

private:
    struct Pair
    {
        int client;
        int server;
        bool handOver; // the first connection
        bool gotJobId = false;
    };

    bool dropsRequests(const Pair& pair) const
    {
        return (stall_ == Stall::HandOverRequests && pair.handOver && pair.gotJobId)
            || (stall_ == Stall::Everything && stalled_);
    }
    bool dropsAnswers(const Pair& pair) const
    {
        return (stall_ == Stall::HandOverAnswers && pair.handOver && pair.gotJobId)
            || (stall_ == Stall::Everything && stalled_);
    }

    static sockaddr_un addressOf(const QByteArray& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        return address;
    }

    void accept()
    {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(upstream_);
        if (server < 0
            || ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            return;
        }
        pairs_.push_back(Pair { client, server, accepted_++ == 0 });
    }

    // Passes what the server sent to the client, an answer's body `pause_` after its head; false once the
    // server ended. A head comes whole in one read: CUPS writes each with one call.
    bool passLate(int server, int client) const
    {
        char buffer[16384];
        const ssize_t n = ::read(server, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        QByteArray rest(buffer, static_cast<int>(n));
        // "100 Continue" is no answer yet: it goes at once, and so does the head after it.
        while (rest.startsWith("HTTP/")) {
            const int headEnd = rest.indexOf("\r\n\r\n") + 4;
            if (headEnd < 4 || !sendAll(client, rest.left(headEnd)))
                return false;
            rest.remove(0, headEnd);
        }
        if (rest.isEmpty())
            return true;
        std::this_thread::sleep_for(pause_);
        return sendAll(client, rest);
    }

    static bool sendAll(int to, const QByteArray& bytes)
    {
        for (int done = 0; done < bytes.size();) {
            const ssize_t written = ::send(
                to, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
            if (written <= 0)
                return false;
            done += static_cast<int>(written);
        }
        return true;
    }

    // Passes what `from` has to `to`, or drops it; false once `from` ended. Notes whether it held a job
    // id attribute.
    static bool pass(int from, int to, bool drop, bool* jobId = nullptr)
    {
        char buffer[16384];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        const QByteArray bytes = QByteArray::fromRawData(buffer, static_cast<int>(n));
        if (jobId != nullptr && bytes.contains("job-id"))
            *jobId = true;
        return drop || sendAll(to, bytes);
    }

    void serve()
    {
        for (;;) {
            std::vector<pollfd> fds { { stop_, POLLIN, 0 }, { listener_, POLLIN, 0 } };
            for (const Pair& pair : pairs_) {
                fds.push_back({ pair.client, POLLIN, 0 });
                fds.push_back({ pair.server, POLLIN, 0 });
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents != 0)
                return;
            if (fds[1].revents & POLLIN)
                accept();
            for (size_t i = 0; i < pairs_.size() && 2 + 2 * i + 1 < fds.size();) {
                Pair& pair = pairs_[i];
                bool open = true;
                if (fds[2 + 2 * i].revents != 0)
                    open = pass(pair.client, pair.server, dropsRequests(pair));
                if (open && fds[2 + 2 * i + 1].revents != 0)
                    open = stall_ == Stall::AnswerBodies
                        ? passLate(pair.server, pair.client)
                        : pass(pair.server, pair.client, dropsAnswers(pair), &pair.gotJobId);
                stalled_ = stalled_ || (pair.handOver && pair.gotJobId);
                if (open) {
                    ++i;
                    continue;
                }
                ::close(pair.client);
                ::close(pair.server);
                pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(i));
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(2 + 2 * i),
                    fds.begin() + static_cast<std::ptrdiff_t>(2 + 2 * i + 2));
            }
        }
    }

    QTemporaryDir dir_;
    QByteArray upstream_;
    const Stall stall_;
    const std::chrono::milliseconds pause_;
    bool stalled_ = false; // the hand-over got its job id; the serving thread's own
    QByteArray path_;
    int listener_ = -1;
    int stop_ = -1;
    bool listening_ = false;
    std::vector<Pair> pairs_; // the serving thread's own while it runs
    int accepted_ = 0;
    std::thread thread_;
};

} // namespace testsupport
