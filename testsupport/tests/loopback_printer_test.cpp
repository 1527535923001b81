/*
 * Drives LoopbackPrinter through a plain TCP client that connects, writes a job whole and
 * half-closes. The cases check the bytes received and when the printer closes each connection for
 * every mode. They also check that a connection held open does not block the next job, and that a
 * paused printer accepts but reads only after resume. The last case checks that a ZeroMQ client
 * dialing the port is not counted as a job.
 */
#include "testsupport/loopback_printer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <zmq.hpp>

using testsupport::LoopbackPrinter;
using namespace std::chrono_literals;

namespace {

// A sender as the spooler's socket backend is one: connects, writes the job, shuts its side down.
class Sender
{
public:
    explicit Sender(quint16 port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // A failed connect leaves connected_ false, so send reports it rather than the
        // constructor.
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~Sender()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    bool send(const QByteArray& bytes)
    {
        // One write must take every byte; the SHUT_WR half-close then sends end of file while this
        // side can still read.
        return connected_ && ::write(fd_, bytes.constData(), bytes.size()) == bytes.size()
            && ::shutdown(fd_, SHUT_WR) == 0;
    }
    // True once the printer closed the connection (end of file) within the time.
    bool closedWithin(std::chrono::milliseconds timeout)
    {
        pollfd wait = { fd_, POLLIN, 0 };
        if (::poll(&wait, 1, static_cast<int>(timeout.count())) <= 0)
            return false;
        char byte = 0;
        // Ready with no data (read returns 0) means closed; received data or an error gives false.
        // A timeout of 0 checks without waiting.
        return ::read(fd_, &byte, 1) == 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

} // namespace

TEST(LoopbackPrinter, ClosesAtTheEndOrAfterItsDelay)
{
    struct Case
    {
        LoopbackPrinter::Mode mode;
        std::chrono::milliseconds openAtLeast;
    };
    // CloseAtEnd has no lower bound; CloseAfterDelay must keep the connection open at least 2000
    // ms, measured from the send.
    const Case cases[] = {
        { LoopbackPrinter::Mode::CloseAtEnd, 0ms },
        { LoopbackPrinter::Mode::CloseAfterDelay, 2000ms },
    };
    for (const Case& c : cases) {
        LoopbackPrinter printer(c.mode);
        ASSERT_TRUE(printer.isListening());
        Sender sender(printer.port());
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(sender.send("\x1b@receipt"));
        QByteArray bytes;
        ASSERT_TRUE(printer.waitForDocument(bytes, 10s)) << "the bytes are kept when the sender ends";
        EXPECT_EQ(bytes, QByteArray("\x1b@receipt"));
        ASSERT_TRUE(sender.closedWithin(15s));
        EXPECT_GE(std::chrono::steady_clock::now() - sent, c.openAtLeast);
    }
}

TEST(LoopbackPrinter, AHeldConnectionDoesNotKeepTheNextJobOut)
{
    // The 30 s delay keeps the first connection open through the whole test, so the second job is
    // shown to pass a held connection.
    LoopbackPrinter printer(LoopbackPrinter::Mode::CloseAfterDelay, 30s);
    ASSERT_TRUE(printer.isListening());
    Sender first(printer.port());
    ASSERT_TRUE(first.send("one"));
    QByteArray bytes;
    ASSERT_TRUE(printer.waitForDocument(bytes, 10s));
    EXPECT_EQ(bytes, QByteArray("one"));
    Sender second(printer.port());
    ASSERT_TRUE(second.send("two"));
    ASSERT_TRUE(printer.waitForDocument(bytes, 10s));
    EXPECT_EQ(bytes, QByteArray("two"));
    EXPECT_EQ(printer.documentCount(), 2);
    EXPECT_FALSE(first.closedWithin(100ms));
}

TEST(LoopbackPrinter, APrinterOutOfPaperTakesConnectionsButReadsThemOnlyOnceResumed)
{
    LoopbackPrinter printer(LoopbackPrinter::Mode::AcceptWithoutReading);
    ASSERT_TRUE(printer.isListening());
    Sender first(printer.port());
    Sender second(printer.port());
    ASSERT_TRUE(first.send("one"));
    ASSERT_TRUE(second.send("two"));
    // Accepts happen on the printer's side, so its count is polled for up to 10 s.
    const auto bound = std::chrono::steady_clock::now() + 10s;
    while (printer.connectionCount() < 2 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(printer.connectionCount(), 2);
    QByteArray bytes;
    // While paused, no document may appear within 300 ms and the first connection stays open.
    EXPECT_FALSE(printer.waitForDocument(bytes, 300ms));
    EXPECT_FALSE(first.closedWithin(0ms));

    printer.resume();
    // After resume the test expects the jobs in the order their connections were made.
    ASSERT_TRUE(printer.waitForDocument(bytes, 10s));
    EXPECT_EQ(bytes, QByteArray("one"));
    ASSERT_TRUE(printer.waitForDocument(bytes, 10s));
    EXPECT_EQ(bytes, QByteArray("two"));
    EXPECT_TRUE(first.closedWithin(10s));
    EXPECT_TRUE(second.closedWithin(10s));
}

// A bus client of a test running beside, dialing a port that a broker of its held before the kernel handed
// it to this printer, is no print job, and does not hold the jobs behind it up while it waits for an answer.
TEST(LoopbackPrinter, ABusClientDialingItsPortIsNoJob)
{
    LoopbackPrinter printer;
    ASSERT_TRUE(printer.isListening());
    zmq::context_t context;
    zmq::socket_t busClient(context, zmq::socket_type::dealer);
    busClient.set(zmq::sockopt::linger, 0);
    // The client's connection comes first: the job is sent once it is made.
    ASSERT_EQ(zmq_socket_monitor(busClient.handle(), "inproc://bus-client", ZMQ_EVENT_CONNECTED), 0);
    zmq::socket_t events(context, zmq::socket_type::pair);
    events.set(zmq::sockopt::rcvtimeo, 10000);
    events.connect("inproc://bus-client");
    busClient.connect("tcp://127.0.0.1:" + std::to_string(printer.port()));
    zmq::message_t connected;
    ASSERT_TRUE(events.recv(connected));

    Sender job(printer.port());
    ASSERT_TRUE(job.send("\x1b@receipt"));
    QByteArray bytes;
    ASSERT_TRUE(printer.waitForDocument(bytes, 10s));
    EXPECT_EQ(bytes, QByteArray("\x1b@receipt"));
    // The bus client must not count: one document, one connection, one session, all from the job.
    EXPECT_EQ(printer.documentCount(), 1);
    EXPECT_EQ(printer.connectionCount(), 1);
    EXPECT_EQ(printer.sessions().size(), 1u);
}
