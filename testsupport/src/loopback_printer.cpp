#include "testsupport/loopback_printer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace testsupport {

namespace {

// ZeroMQ's greeting opens with these ten bytes, and its sender then waits for the other side's. Tests
// running beside this one leave bus clients dialing ports of brokers that ended, and the kernel may hand
// such a port to this printer: no print job opens so.
bool isBusGreeting(const QByteArray& bytes)
{
    static const QByteArray greeting("\xFF\0\0\0\0\0\0\0\x01\x7F", 10);
    return bytes.startsWith(greeting);
}

} // namespace

LoopbackPrinter::LoopbackPrinter(Mode mode, std::chrono::milliseconds closeDelay)
    : mode_(mode)
    , closeDelay_(closeDelay)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    stopEvent_ = ::eventfd(0, EFD_CLOEXEC);
    resumeEvent_ = ::eventfd(0, EFD_CLOEXEC);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    // On any failure the thread is not started and port_ is not assigned.
    if (listener_ < 0 || stopEvent_ < 0 || resumeEvent_ < 0
        || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(listener_, 8) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&LoopbackPrinter::serve, this);
}

LoopbackPrinter::~LoopbackPrinter()
{
    // The connection lists belong to the serving thread, so they are closed only after it has
    // joined.
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopEvent_, &one, sizeof(one));
        thread_.join();
    }
    for (int connection : heldConnections_)
        ::close(connection);
    for (int connection : unreadConnections_)
        ::close(connection);
    for (const auto& delayed : delayedCloses_)
        ::close(delayed.second);
    if (listener_ >= 0)
        ::close(listener_);
    if (stopEvent_ >= 0)
        ::close(stopEvent_);
    if (resumeEvent_ >= 0)
        ::close(resumeEvent_);
}

bool LoopbackPrinter::isListening() const
{
    return port_ != 0;
}

quint16 LoopbackPrinter::port() const
{
    return port_;
}

QByteArray LoopbackPrinter::deviceUri() const
{
    return "socket://127.0.0.1:" + QByteArray::number(port_);
}

bool LoopbackPrinter::waitForDocument(QByteArray& bytes, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Takes the oldest document; on timeout bytes is left as it was.
    if (!documentArrived_.wait_for(lock, timeout, [this] { return !documents_.empty(); }))
        return false;
    bytes = documents_.front();
    documents_.pop_front();
    return true;
}

int LoopbackPrinter::documentCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return documentCount_;
}

std::chrono::steady_clock::time_point LoopbackPrinter::lastDocumentTime() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastDocumentTime_;
}

int LoopbackPrinter::connectionCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connectionCount_;
}

void LoopbackPrinter::resume()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(resumeEvent_, &one, sizeof(one));
}

void LoopbackPrinter::setReadRate(int bytesPerSecond)
{
    // readToEnd() reads the rate once per connection, so a change reaches the next connection it
    // reads.
    bytesPerSecond_ = bytesPerSecond;
}

bool LoopbackPrinter::setInputBuffer(int bytes)
{
    // Connections accepted later take the listener's buffer, and offer the sender a window to match.
    return ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

std::vector<LoopbackPrinter::Session> LoopbackPrinter::sessions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Session> printed;
    // Sessions keep accept order; a session still open has closed set to time_point::max().
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        if (!busPeerSessions_.count(i))
            printed.push_back(sessions_[i]);
    }
    return printed;
}

void LoopbackPrinter::closeConnection(int connection)
{
    // sessionOf_ is touched only by the serving thread, so only the write into sessions_, which
    // sessions() reads, takes the lock.
    const auto session = sessionOf_.find(connection);
    if (session != sessionOf_.end()) {
        std::lock_guard<std::mutex> lock(mutex_);
        sessions_[session->second].closed = Clock::now();
    }
    sessionOf_.erase(connection);
    ::close(connection);
}

void LoopbackPrinter::serve()
{
    while (waitForListener()) {
        closeDueConnections();
        // After resume() the unread connections are read in the order they arrived; a stop during
        // any of them ends the thread.
        if (!isHoldingUnread()) {
            for (int held : unreadConnections_) {
                if (!finishConnection(held))
                    return;
            }
            unreadConnections_.clear();
        }
        pollfd listener = { listener_, POLLIN, 0 };
        // waitForListener() also returns on resume or a due close, so the listener is checked here
        // without waiting.
        if (::poll(&listener, 1, 0) <= 0)
            continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++connectionCount_;
            sessionOf_[connection] = sessions_.size();
            sessions_.push_back({ Clock::now(), Clock::time_point::max() });
        }
        if (isHoldingUnread())
            unreadConnections_.push_back(connection);
        else if (!finishConnection(connection))
            return;
    }
}

bool LoopbackPrinter::finishConnection(int connection)
{
    QByteArray bytes;
    const Read read = readToEnd(connection, bytes);
    if (read == Read::Stopped) {
        closeConnection(connection);
        return false;
    }
    if (read == Read::BusPeer) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A bus peer is taken back out of the connection count and hidden from sessions(),
            // since it carries no print job.
            busPeerSessions_.insert(sessionOf_[connection]);
            --connectionCount_;
        }
        closeConnection(connection);
        return true;
    }
    const Clock::time_point ended = Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        documents_.push_back(bytes);
        ++documentCount_;
        lastDocumentTime_ = ended;
    }
    documentArrived_.notify_all();
    if (mode_ == Mode::KeepOpen)
        heldConnections_.push_back(connection);
    else if (mode_ == Mode::CloseAfterDelay)
        delayedCloses_.emplace_back(Clock::now() + closeDelay_, connection);
    else
        closeConnection(connection);
    return true;
}

bool LoopbackPrinter::isHoldingUnread() const
{
    return mode_ == Mode::AcceptWithoutReading && !resumed_;
}

void LoopbackPrinter::closeDueConnections()
{
    const Clock::time_point now = Clock::now();
    // Filled in time order, since each entry is now plus one fixed delay, so only the front can be
    // due.
    while (!delayedCloses_.empty() && delayedCloses_.front().first <= now) {
        closeConnection(delayedCloses_.front().second);
        delayedCloses_.pop_front();
    }
}

bool LoopbackPrinter::waitForListener()
{
    for (;;) {
        int timeoutMs = -1;
        if (!delayedCloses_.empty()) {
            // Rounded up so the wake never comes early (1.2 ms left gives 2); with no pending
            // closes the poll waits indefinitely.
            const auto left
                = std::chrono::ceil<std::chrono::milliseconds>(delayedCloses_.front().first - Clock::now());
            timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        pollfd waitFor[]
            = { { listener_, POLLIN, 0 }, { stopEvent_, POLLIN, 0 }, { resumeEvent_, POLLIN, 0 } };
        const int ready = ::poll(waitFor, 3, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || waitFor[1].revents != 0)
            return false;
        // Reading the eventfd clears it so it stops waking the poll; resumed_ stays set from then
        // on.
        if (waitFor[2].revents != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(resumeEvent_, &count, sizeof(count));
            resumed_ = true;
        }
        return true;
    }
}

// False when the printer is being stopped.
bool LoopbackPrinter::waitUntilReadable(int fd) const
{
    for (;;) {
        pollfd waitFor[] = { { fd, POLLIN, 0 }, { stopEvent_, POLLIN, 0 } };
        const int ready = ::poll(waitFor, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // A hang-up on fd also counts as readable, so the following read returns 0 and ends the
        // document.
        return ready > 0 && waitFor[1].revents == 0;
    }
}

LoopbackPrinter::Read LoopbackPrinter::readToEnd(int connection, QByteArray& bytes)
{
    char buffer[4096];
    const Clock::time_point start = Clock::now();
    // A paced printer reads a tenth of a second's worth at a time.
    const int rate = bytesPerSecond_;
    // For example, 20,000 B/s reads 2,000 bytes at a time, 5 B/s reads 1, and 100,000 B/s is
    // capped at the 4,096-byte buffer; a rate of 0 reads whole buffers without pacing.
    const size_t chunk
        = rate > 0 ? std::clamp<size_t>(static_cast<size_t>(rate) / 10, 1, sizeof(buffer)) : sizeof(buffer);
    while (waitUntilReadable(connection)) {
        const ssize_t count = ::read(connection, buffer, chunk);
        if (count < 0 && errno == EINTR)
            continue;
        // Zero is the sender closing, and a read error ends the document too: a peer that connects
        // and closes at once yields an empty document.
        if (count <= 0)
            return Read::Document;
        // Appended before the check below, which looks at all bytes so far, so a greeting split
        // across reads is still caught once ten bytes are in.
        bytes.append(buffer, static_cast<int>(count));
        // Such a peer waits for an answer before it sends more or closes.
        if (isBusGreeting(bytes))
            return Read::BusPeer;
        if (rate > 0 && !keepPace(start, bytes.size()))
            return Read::Stopped;
    }
    return Read::Stopped;
}

bool LoopbackPrinter::keepPace(Clock::time_point start, qint64 read) const
{
    // The time by which this many bytes are due at the rate: 3,000 bytes at 2,000 B/s is 1.5 s
    // after start.
    const Clock::time_point due = start
        + std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(read) / static_cast<double>(bytesPerSecond_)));
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
        if (left.count() <= 0)
            return true;
        pollfd stop = { stopEvent_, POLLIN, 0 };
        // Sleeps on the stop event alone, so a stop ends the wait at once and the read stops; a
        // timeout loops to check the time again.
        const int ready = ::poll(&stop, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return false;
    }
}

} // namespace testsupport
