#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// A network receipt printer on 127.0.0.1 (a free port): it reads each connection to its end and keeps
// the bytes. Printers that never answer are simulated by keeping connections open after that. A
// connection that opens with ZeroMQ's greeting (a bus client of another test, dialing a port the kernel
// handed on to this printer) is closed once read that far and counts as neither document nor connection.
// Construct and destroy on the test's thread; the waits may be called from any thread.
class LoopbackPrinter
{
public:
    enum class Mode {
        CloseAtEnd, // closes a connection once the sender shut its side down: the job completes
        KeepOpen, // never closes a connection: the sender waits for ever
        CloseAfterDelay, // closes a connection closeDelay after the sender shut its side down: a printer
                         // that takes its time, so the job completes only then
        AcceptWithoutReading, // accepts connections but reads nothing until resume(), like a printer out
                              // of paper; then reads each to its end and closes it, as CloseAtEnd
    };

    explicit LoopbackPrinter(
        Mode mode = Mode::CloseAtEnd, std::chrono::milliseconds closeDelay = std::chrono::seconds(2));
    ~LoopbackPrinter();
    LoopbackPrinter(const LoopbackPrinter&) = delete;
    LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

    bool isListening() const;
    quint16 port() const;
    // "socket://127.0.0.1:<port>", the device URI of a raw CUPS queue feeding this printer.
    QByteArray deviceUri() const;

    // Takes the bytes of the oldest connection that reached its end; false when none did in time.
    bool waitForDocument(QByteArray& bytes, std::chrono::milliseconds timeout);
    // Connections read to their end so far.
    int documentCount() const;
    // When the latest of them reached its end (its last byte had come).
    std::chrono::steady_clock::time_point lastDocumentTime() const;
    // Connections accepted so far, read or not.
    int connectionCount() const;
    // An AcceptWithoutReading printer starts reading: the connections it holds first, in their order.
    void resume();
    // Reads no faster than this, as a receipt printer takes its bytes; 0 (the start) reads what comes.
    void setReadRate(int bytesPerSecond);
    // Takes in about this many bytes ahead of what it read, as a receipt printer's small input buffer:
    // the rest of a document waits in the sender's host, which sees the printer take it. Call before the
    // first connection; false when the system refused.
    bool setInputBuffer(int bytes);

    // One connection: when it was accepted, and when the printer closed it (max while it is open).
    struct Session
    {
        std::chrono::steady_clock::time_point accepted;
        std::chrono::steady_clock::time_point closed;
    };
    // Every connection so far, in their order.
    std::vector<Session> sessions() const;

private:
    using Clock = std::chrono::steady_clock;

    void serve();
    enum class Read { Document, BusPeer, Stopped };

    // Reads the connection to its end, keeps its bytes and closes or holds it as the mode says; false
    // when the printer is being stopped.
    bool finishConnection(int connection);
    bool isHoldingUnread() const;
    void closeDueConnections();
    // False when the printer is being stopped. Waits at most until the next delayed close is due.
    bool waitForListener();
    bool waitUntilReadable(int fd) const;
    Read readToEnd(int connection, QByteArray& bytes);
    // Waits out the read rate for `read` bytes since `start`; false when the printer is being stopped.
    bool keepPace(Clock::time_point start, qint64 read) const;
    void closeConnection(int connection);

    Mode mode_;
    std::chrono::milliseconds closeDelay_;
    int listener_ = -1;
    int stopEvent_ = -1;
    int resumeEvent_ = -1;
    bool resumed_ = false; // the serving thread's own
    std::vector<int> unreadConnections_; // in their order of arrival
    quint16 port_ = 0;
    std::vector<int> heldConnections_;
    std::deque<std::pair<Clock::time_point, int>> delayedCloses_; // in order of their due time
    std::map<int, size_t> sessionOf_; // an open connection's place in sessions_
    std::atomic<int> bytesPerSecond_ { 0 };

    // guards documents_, documentCount_, connectionCount_, lastDocumentTime_, sessions_, busPeerSessions_
    mutable std::mutex mutex_;
    std::condition_variable documentArrived_;
    std::deque<QByteArray> documents_;
    int documentCount_ = 0;
    int connectionCount_ = 0;
    Clock::time_point lastDocumentTime_;
    std::vector<Session> sessions_;
    std::set<std::size_t> busPeerSessions_; // places in sessions_
    std::thread thread_;
};

} // namespace testsupport
