// The X servers the tests run on: the display scripts/test.sh starts (scripts/lib/services.sh) and the
// private ones of WindowManagerDisplay. A program that connects while the last other client is leaving
// (a probe like xwininfo ending as a program under test starts) must be served, not dropped.
#include <testsupport/hang_bound.h>
#include <testsupport/window_manager_display.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <array>
#include <cstdio>
#include <memory>
#include <ostream>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One connection to an X server through its local socket, spoken at the level of the protocol, so
// that the test decides when the connection opens and when it is set up.
class RawXConnection
{
public:
    explicit RawXConnection(const QString& display)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%s",
            qPrintable(display.mid(1).section(QLatin1Char('.'), 0, 0)));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval bound { testsupport::kHangBoundMs / 1000, 0 };
        if (fd_ >= 0
            && (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) != 0
                || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0))
            close();
    }
    ~RawXConnection() { close(); }
    RawXConnection(const RawXConnection&) = delete;
    RawXConnection& operator=(const RawXConnection&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // The connection set-up of a local client without authorization; true when the server accepts it.
    bool setUp()
    {
        const std::array<unsigned char, 12> request { 'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
        std::array<unsigned char, 8> head {};
        if (!send(request.data(), request.size()) || !receive(head.data(), head.size()))
            return false;
        std::vector<unsigned char> rest(4u * (head[6] | head[7] << 8));
        return receive(rest.data(), rest.size()) && head[0] == 1;
    }

    // A GetInputFocus request and its reply.
    bool roundTrip()
    {
        const std::array<unsigned char, 4> request { 43, 0, 1, 0 };
        std::array<unsigned char, 32> reply {};
        return send(request.data(), request.size()) && receive(reply.data(), reply.size()) && reply[0] == 1;
    }

    // Whether the server ends the connection within the time given.
    bool endedByTheServerWithin(int milliseconds) const
    {
        pollfd readable { fd_, POLLIN, 0 };
        char byte = 0;
        return ::poll(&readable, 1, milliseconds) == 1 && ::recv(fd_, &byte, 1, MSG_PEEK) <= 0;
    }

private:
    bool send(const unsigned char* data, size_t size) const
    {
        return ::send(fd_, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
    }

    bool receive(unsigned char* data, size_t size) const
    {
        for (size_t got = 0; got < size;) {
            const ssize_t n = ::recv(fd_, data + got, size - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    int fd_ = -1;
};

// A display of its own, started by scripts/lib/services.sh's start_xvfb as scripts/test.sh starts its
// one, and stopped by that script's stop_services once the object goes.
class ScriptsDisplay
{
public:
    ScriptsDisplay()
    {
        shell_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        shell_.start(QStringLiteral("bash"),
            { QStringLiteral("-c"), QStringLiteral(R"(source "$0"
                    folder=$(mktemp -d)
                    trap 'stop_services "$folder"' EXIT
                    start_xvfb "$folder" && echo "$DISPLAY" && read -r _)"),
                QStringLiteral(KIVRA_SOURCE_DIR "/scripts/lib/services.sh") });
        if (shell_.waitForReadyRead(testsupport::kHangBoundMs))
            name_ = QString::fromLocal8Bit(shell_.readLine()).trimmed();
    }
    ~ScriptsDisplay()
    {
        shell_.closeWriteChannel();
        shell_.waitForFinished(testsupport::kHangBoundMs);
    }

    QString name() const { return name_; }

private:
    QProcess shell_;
    QString name_;
};

enum class Display { OfTheScripts, PrivateBare };

const char* nameOf(Display display)
{
    return display == Display::OfTheScripts ? "OfTheScripts" : "PrivateBare";
}

void PrintTo(Display display, std::ostream* out)
{
    *out << nameOf(display);
}

class TestXServers : public ::testing::TestWithParam<Display>
{
};

TEST_P(TestXServers, AClientConnectingAsTheLastOtherLeavesIsServed)
{
    std::unique_ptr<ScriptsDisplay> scripts;
    std::unique_ptr<testsupport::WindowManagerDisplay> bare;
    QString display;
    if (GetParam() == Display::OfTheScripts) {
        scripts = std::make_unique<ScriptsDisplay>();
        display = scripts->name();
    } else {
        bare = std::make_unique<testsupport::WindowManagerDisplay>(
            testsupport::WindowManagerDisplay::Manager::None);
        ASSERT_TRUE(bare->isRunning()) << bare->error().toStdString();
        display = bare->displayName();
    }
    ASSERT_FALSE(display.isEmpty());

    RawXConnection leaving(display);
    ASSERT_TRUE(leaving.isOpen());
    ASSERT_TRUE(leaving.setUp());
    RawXConnection arriving(display);
    ASSERT_TRUE(arriving.isOpen());
    // Two replies: the server has gone round its loop since the second connection came, so it has taken
    // that one in, not yet set up.
    ASSERT_TRUE(leaving.roundTrip());
    ASSERT_TRUE(leaving.roundTrip());
    leaving.close();

    // A server that starts afresh whenever its last client leaves ends every connection still being set
    // up: the program behind it finds no display.
    EXPECT_FALSE(arriving.endedByTheServerWithin(2000));
    EXPECT_TRUE(arriving.setUp());
    EXPECT_TRUE(arriving.roundTrip());
}

INSTANTIATE_TEST_SUITE_P(Displays, TestXServers,
    ::testing::Values(Display::OfTheScripts, Display::PrivateBare),
    [](const ::testing::TestParamInfo<Display>& info) { return nameOf(info.param); });

} // namespace
