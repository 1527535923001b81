#include "active_sysfs_tree.h"
#include "hostos/print/print_servics.h"
#include "platform/device_nodes.h"
#include "testsupport/hang_bound.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using hostos::print::Document;
using hostos::print::PrintServics;
using namespace std::chrono_literals;

namespace {

// Durations in whole milliseconds, which a failed expectation can print.
template <typename Duration> long long inMs(Duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// The printer end of a FIFO that stands in for /dev/usb/lpN: reads what a writer sends, or stops after
// `stopAfter` bytes and closes its end, like a printer unplugged in the middle of a job.
class FifoPrinter
{
public:
    explicit FifoPrinter(const QString& fifo, int stopAfter = -1)
        : fd_(::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
        , stopAfter_(stopAfter)
    {
        thread_ = std::thread([this] { read(); });
    }
    ~FifoPrinter()
    {
        finish();
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Everything that arrived; call once the print returned.
    QByteArray received()
    {
        finish();
        return bytes_;
    }

private:
    void finish()
    {
        printReturned_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    void read()
    {
        char buffer[4096];
        for (;;) {
            // Once the print returned, whatever it wrote is already in the FIFO: drain it and end.
            const bool last = printReturned_;
            pollfd waitFor = { fd_, POLLIN, 0 };
            if (::poll(&waitFor, 1, last ? 0 : 100) <= 0) {
                if (last)
                    return;
                continue;
            }
            const ssize_t count = ::read(fd_, buffer, sizeof(buffer));
            if (count == 0 || (count < 0 && last))
                return;
            if (count < 0)
                continue;
            bytes_.append(buffer, static_cast<int>(count));
            if (stopAfter_ >= 0 && bytes_.size() >= stopAfter_) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }

    int fd_;
    const int stopAfter_;
    std::atomic<bool> printReturned_ { false };
    QByteArray bytes_;
    std::thread thread_;
};

QByteArray receipt(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

class UsbPrintSupportTest : public ::testing::Test
{
protected:
    // A printer that goes away mid-job must fail the write, not end the test program.
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

    void SetUp() override
    {
        ASSERT_TRUE(tree.isValid());
        // Serial "11" comes first, so a printer found by a mere "contains" would take the job.
        tree.addUsbDevice(QStringLiteral("1-1"), 0x0483, 0x5720, QStringLiteral("11"));
        elevenFifo = tree.addUsbPrinter(QStringLiteral("1-1"), 0);
        tree.addUsbDevice(QStringLiteral("1-2"), 0x0483, 0x5720, QStringLiteral("1"));
        oneFifo = tree.addUsbPrinter(QStringLiteral("1-2"), 1);
    }

    ActiveSysfsTree tree;
    QString elevenFifo;
    QString oneFifo;
    const QString oneId = QStringLiteral("USB\\VID_0483&PID_5720\\1");
};

TEST_F(UsbPrintSupportTest, WholeDocumentGoesToThePrinterWithExactlyThatSerial)
{
    FifoPrinter eleven(elevenFifo);
    FifoPrinter one(oneFifo);
    // Larger than a pipe holds, so the write has to wait for the printer.
    const QByteArray bytes = receipt(300000);

    EXPECT_TRUE(
        PrintServics::printByUsbPrintSupportPrinter(Document(bytes.constData(), bytes.size()), oneId));
    EXPECT_EQ(one.received(), bytes);
    EXPECT_TRUE(eleven.received().isEmpty());
}

TEST_F(UsbPrintSupportTest, PrinterThatStopsReadingFailsThePrint)
{
    FifoPrinter one(oneFifo, 1000);
    const QByteArray bytes = receipt(300000);

    EXPECT_FALSE(
        PrintServics::printByUsbPrintSupportPrinter(Document(bytes.constData(), bytes.size()), oneId));
    EXPECT_LT(one.received().size(), bytes.size());
}

TEST_F(UsbPrintSupportTest, BusyOrAbsentMatchGivesWayToTheNextMatch)
{
    tree.addUsbDevice(QStringLiteral("1-3"), 0x0483, 0x5720, QStringLiteral("1"));
    tree.addUsbPrinter(QStringLiteral("1-3"), 2);
    tree.addUsbDevice(QStringLiteral("1-4"), 0x0483, 0x5720, QStringLiteral("1"));
    const QString thirdFifo = tree.addUsbPrinter(QStringLiteral("1-4"), 3);
    // lp1 is held by another print thread, lp2 has nobody at the other end.
    FifoPrinter one(oneFifo);
    const int busy = ::open(QFile::encodeName(oneFifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX | LOCK_NB), 0);
    FifoPrinter third(thirdFifo);

    EXPECT_TRUE(PrintServics::printByUsbPrintSupportPrinter(Document("abc", 3), oneId));
    EXPECT_EQ(third.received(), QByteArray("abc"));
    ::close(busy);
    EXPECT_TRUE(one.received().isEmpty());
}

TEST_F(UsbPrintSupportTest, NothingIsWrittenWithoutAPrinterDeviceNode)
{
    QFile::remove(oneFifo);
    EXPECT_FALSE(PrintServics::printByUsbPrintSupportPrinter(Document("abc", 3), oneId));
    EXPECT_FALSE(QFile::exists(oneFifo)) << "a missing node must never be created";

    tree.addDevFile(QStringLiteral("usb/lp1"));
    EXPECT_FALSE(PrintServics::printByUsbPrintSupportPrinter(Document("abc", 3), oneId));
    EXPECT_EQ(QFileInfo(oneFifo).size(), 1) << "a regular file is no printer";
}

TEST_F(UsbPrintSupportTest, UnusableRequestsPrintNothing)
{
    FifoPrinter one(oneFifo);
    EXPECT_FALSE(PrintServics::printByUsbPrintSupportPrinter(Document("", 0), oneId));
    for (const char* id : { "USB\\VID_0483&PID_5720\\", "USB\\VID_0483&PID_5720", "usb#vid_0483&pid_5720#1",
             "USB\\VID_0483&PID_5720\\2" })
        EXPECT_FALSE(PrintServics::printByUsbPrintSupportPrinter(Document("abc", 3), QString::fromLatin1(id)))
            << id;
    EXPECT_TRUE(one.received().isEmpty());
}

TEST_F(UsbPrintSupportTest, DefaultPrinterIsTheLowestLpNumber)
{
    FifoPrinter eleven(elevenFifo);
    EXPECT_TRUE(PrintServics::printByDefaultPrinter(Document("abc", 3)));
    EXPECT_EQ(eleven.received(), QByteArray("abc"));
}

TEST(UsbPrintSupportWithoutPrintersTest, DefaultPrinterPrintsNothing)
{
    ActiveSysfsTree empty;
    EXPECT_FALSE(PrintServics::printByDefaultPrinter(Document("abc", 3)));
}

TEST(DeviceNodeWriteTest, StuckDeviceEndsTheWriteAfterTheStallTime)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    const QByteArray bytes = receipt(300000);

    EXPECT_FALSE(hostos::platform::DeviceNodes::writeAll(
        ends[1], bytes.constData(), bytes.size(), 50ms, hostos::print::WriteLimit()));
    ::close(ends[0]);
    ::close(ends[1]);
}

// A device that keeps taking bytes, never stalling, but too slowly for the whole document: the write
// ends at its limit, and nothing more reaches the device after it returned.
TEST(DeviceNodeWriteTest, AWriteEndsAtItsLimitThoughTheDeviceNeverStalls)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    const int capacity = ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    std::atomic<bool> writing { true };
    std::atomic<int> taken { 0 };
    std::thread device([&] {
        char buffer[128];
        while (writing) {
            const ssize_t count = ::read(ends[0], buffer, sizeof buffer);
            if (count > 0)
                taken += static_cast<int>(count);
            std::this_thread::sleep_for(10ms);
        }
    });
    const QByteArray bytes = receipt(300000);
    const auto began = std::chrono::steady_clock::now();

    EXPECT_FALSE(hostos::platform::DeviceNodes::writeAll(
        ends[1], bytes.constData(), bytes.size(), 10s, hostos::print::WriteLimit(began + 300ms)));
    const auto took = std::chrono::steady_clock::now() - began;
    writing = false;
    device.join();
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, testsupport::kHangBound);
    // What the device took, and what still waits in the pipe, is all there is.
    char rest[8192];
    const ssize_t left = ::read(ends[0], rest, sizeof rest);
    EXPECT_LT(taken + std::max<ssize_t>(left, 0), bytes.size());
    ::close(ends[0]);
    ::close(ends[1]);
}

// A device that empties its small buffer every 60 ms, until it has read `readUntil` bytes (all of
// them: -1), and then reads nothing. Its limit allows 300 ms without a byte taken, less than the whole
// document takes.
struct SlowNodeCase
{
    const char* name;
    int readUntil;
    bool written;
};

void PrintTo(const SlowNodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeviceNodeIdleTest : public ::testing::TestWithParam<SlowNodeCase>
{
};

TEST_P(DeviceNodeIdleTest, TheLimitRunsFromTheLastWriteTaken)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kIdleSpan = 300ms;
    const SlowNodeCase& c = GetParam();
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    const int capacity = ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    const QByteArray bytes = receipt(80 * 1024);
    std::atomic<bool> writing { true };
    QByteArray read;
    // Taken before the read, which alone lets the writer go on.
    Clock::time_point lastRead = Clock::now();
    std::thread device([&] {
        char buffer[8192];
        while (writing && (c.readUntil < 0 || read.size() < c.readUntil)) {
            std::this_thread::sleep_for(60ms);
            const Clock::time_point before = Clock::now();
            const ssize_t count = ::read(ends[0], buffer, sizeof buffer);
            if (count > 0) {
                read.append(buffer, static_cast<int>(count));
                lastRead = before;
            }
        }
    });
    const Clock::time_point began = Clock::now();
    const hostos::print::WriteLimit limit(kIdleSpan);

    EXPECT_EQ(hostos::platform::DeviceNodes::writeAll(ends[1], bytes.constData(), bytes.size(), 10s, limit),
        c.written);
    const Clock::time_point ended = Clock::now();
    writing = false;
    device.join();
    char rest[8192];
    const ssize_t left = ::read(ends[0], rest, sizeof rest);
    read.append(rest, static_cast<int>(std::max<ssize_t>(left, 0)));
    EXPECT_GT(inMs(lastRead - began), inMs(kIdleSpan))
        << "the device took bytes for longer than the limit's span";
    EXPECT_EQ(read, bytes.left(read.size()));
    if (c.readUntil < 0) {
        EXPECT_EQ(read.size(), bytes.size());
    } else {
        EXPECT_GE(read.size(), c.readUntil);
        EXPECT_LE(read.size(), c.readUntil + capacity) << "written on after the device stopped taking";
        EXPECT_GE(inMs(ended - lastRead), inMs(kIdleSpan));
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

INSTANTIATE_TEST_SUITE_P(SlowDevices, DeviceNodeIdleTest,
    ::testing::Values(SlowNodeCase { "KeepsTakingWritesWhole", -1, true },
        SlowNodeCase { "StopsTakingEndsAfterTheSpan", 40 * 1024, false }),
    [](const ::testing::TestParamInfo<SlowNodeCase>& info) { return std::string(info.param.name); });

TEST(DeviceNodeWriteTest, AnEndedLimitWritesNothing)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    hostos::print::WriteLimit limit;
    limit.end();

    EXPECT_FALSE(hostos::platform::DeviceNodes::writeAll(ends[1], "abc", 3, 10s, limit));
    char byte = 0;
    EXPECT_EQ(::read(ends[0], &byte, 1), -1) << "a byte was written";
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace
