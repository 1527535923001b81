/*
 * Tests the USB printing path at three levels. chooseOutEndpoint runs on descriptors built by
 * hand. sendInChunks runs against a scripted bulkWrite that records each transfer's offset, length
 * and time-out. PrintServics's device listing runs over a fake usbfs tree that libusb scans. The
 * chunk cases trace resumed short writes, retries that give up after three attempts without
 * progress, and a WriteLimit that bounds each transfer and counts its span from the last chunk
 * taken.
 */
#include "hostos/print/print_servics.h"
#include "print/libusb_transfer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <usb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using hostos::print::Document;
using hostos::print::PrintServics;
namespace transfer = hostos::print::libusb_transfer;

namespace {

// Durations in whole milliseconds, which a failed expectation can print.
template <typename Duration> long long inMs(Duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// --- Endpoint choice on hand-built descriptors ---

struct FakeUsbDevice
{
    // Links the descriptor structs the way libusb does: one configuration, one interface and one
    // alternate setting, whose endpoints carry the given addresses in order. The structs point
    // into this object's own members, so it must stay where it was built; the tests only ever use
    // it in place.
    explicit FakeUsbDevice(const std::vector<uint8_t>& addresses)
    {
        for (uint8_t address : addresses) {
            usb_endpoint_descriptor endpoint = {};
            endpoint.bEndpointAddress = address;
            endpoints.push_back(endpoint);
        }
        setting.bNumEndpoints = static_cast<uint8_t>(endpoints.size());
        // An empty list leaves a null endpoint pointer with a count of zero, as in the NoEndpoints
        // case.
        setting.endpoint = endpoints.empty() ? nullptr : endpoints.data();
        usbInterface.altsetting = &setting;
        usbInterface.num_altsetting = 1;
        config.bNumInterfaces = 1;
        config.interface = &usbInterface;
        device.descriptor.bNumConfigurations = 1;
        device.config = &config;
    }

    std::vector<usb_endpoint_descriptor> endpoints;
    usb_interface_descriptor setting = {};
    usb_interface usbInterface = {};
    usb_config_descriptor config = {};
    struct usb_device device = {};
};

struct EndpointCase
{
    const char* name;
    std::vector<uint8_t> addresses;
    int expected;
};

// GoogleTest prints a parameter through PrintTo, so a failure names the case instead of dumping
// its bytes.
void PrintTo(const EndpointCase& c, std::ostream* out)
{
    *out << c.name;
}

class EndpointChoiceTest : public ::testing::TestWithParam<EndpointCase>
{
};

TEST_P(EndpointChoiceTest, LastOutEndpointOfTheFirstSetting)
{
    const FakeUsbDevice fake(GetParam().addresses);
    EXPECT_EQ(transfer::chooseOutEndpoint(fake.device), GetParam().expected);
}

// Under the USB standard, addresses with the 0x80 bit set are IN endpoints. So 0x81, 0x01, 0x02
// gives 0x02, the last OUT; an IN after an OUT does not displace it; and no OUT at all gives -1.
INSTANTIATE_TEST_SUITE_P(Endpoints, EndpointChoiceTest,
    ::testing::Values(EndpointCase { "LastOfTwoOuts", { 0x81, 0x01, 0x02 }, 0x02 },
        EndpointCase { "OutBeforeIn", { 0x02, 0x81 }, 0x02 }, EndpointCase { "OnlyIns", { 0x81, 0x82 }, -1 },
        EndpointCase { "NoEndpoints", {}, -1 }),
    [](const ::testing::TestParamInfo<EndpointCase>& info) { return std::string(info.param.name); });

TEST(EndpointChoiceTest, DeviceWithoutConfigurationHasNoEndpoint)
{
    struct usb_device device = {};
    EXPECT_EQ(transfer::chooseOutEndpoint(device), -1);
}

// --- The chunk loop against a scripted device ---

struct Transfer
{
    // The offset from the start of the document, worked out from the data pointer minus the base.
    int offset;
    int length;
};

// Answers each bulk write with the next scripted result; a result of kAll takes the whole chunk.
class ScriptedDevice
{
public:
    // Larger than any length these tests send, so it cannot clash with a real byte count.
    static constexpr int kAll = 1 << 30;

    explicit ScriptedDevice(std::vector<int> script)
        : script_(std::move(script))
    {
    }

    // The callbacks capture this object, so the device must outlive them. Each write logs its
    // offset, length and time-out, then returns the next scripted result, or the whole length once
    // the script runs out or the result is kAll. Short counts, kTimedOut, zero and errors pass
    // through unchanged.
    transfer::ChunkTransfer transfer(const char* base)
    {
        transfer::ChunkTransfer chunkTransfer;
        chunkTransfer.bulkWrite = [this, base](const char* data, int length, int timeoutMs) {
            transfers.push_back({ static_cast<int>(data - base), length });
            timeouts.push_back(timeoutMs);
            const int result = next_ < script_.size() ? script_[next_++] : kAll;
            return result == kAll ? length : result;
        };
        chunkTransfer.pauseBeforeRetry = [this] { ++pauses; };
        return chunkTransfer;
    }

    std::vector<Transfer> transfers;
    std::vector<int> timeouts;
    int pauses = 0;

private:
    std::vector<int> script_;
    size_t next_ = 0;
};

struct ChunkCase
{
    const char* name;
    int length;
    std::vector<int> script;
    bool sent;
    std::vector<Transfer> transfers;
    int pauses;
};

void PrintTo(const ChunkCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChunkLoopTest : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P(ChunkLoopTest, SendsEveryByteOnceOrGivesUp)
{
    const ChunkCase& c = GetParam();
    const std::vector<char> bytes(static_cast<size_t>(c.length), 'x');
    ScriptedDevice device(c.script);

    EXPECT_EQ(transfer::sendInChunks(
                  bytes.data(), c.length, device.transfer(bytes.data()), hostos::print::WriteLimit()),
        c.sent);

    ASSERT_EQ(device.transfers.size(), c.transfers.size());
    for (size_t i = 0; i < c.transfers.size(); ++i) {
        EXPECT_EQ(device.transfers[i].offset, c.transfers[i].offset) << "transfer " << i;
        EXPECT_EQ(device.transfers[i].length, c.transfers[i].length) << "transfer " << i;
    }
    EXPECT_EQ(device.pauses, c.pauses);
}

constexpr int kAll = ScriptedDevice::kAll;
constexpr int kTimedOut = transfer::kTimedOut;

// The cases show 2048-byte chunks, so 5000 bytes go as 2048, 2048 and 904. A short write of 1000
// resumes at offset 1000 with the 2000 bytes left. A time-out repeats the same transfer after a
// pause, and three attempts without progress give up with two pauses. Progress resets that count,
// so six transfers with four pauses still succeed. Zero-byte writes count like time-outs, while a
// negative result ends at once.
INSTANTIATE_TEST_SUITE_P(Transfers, ChunkLoopTest,
    ::testing::Values(
        ChunkCase { "WholeChunks", 5000, {}, true, { { 0, 2048 }, { 2048, 2048 }, { 4096, 904 } }, 0 },
        ChunkCase { "ShortWriteResumes", 3000, { 1000 }, true, { { 0, 2048 }, { 1000, 2000 } }, 0 },
        ChunkCase { "OneTimeOutIsRetried", 100, { kTimedOut }, true, { { 0, 100 }, { 0, 100 } }, 1 },
        ChunkCase { "TimeOutsWithoutEndGiveUp", 100, { kTimedOut, kTimedOut, kTimedOut, kAll }, false,
            { { 0, 100 }, { 0, 100 }, { 0, 100 } }, 2 },
        ChunkCase { "ProgressResetsTheRetryCount", 4096, { kTimedOut, kTimedOut, kAll, kTimedOut, kTimedOut },
            true, { { 0, 2048 }, { 0, 2048 }, { 0, 2048 }, { 2048, 2048 }, { 2048, 2048 }, { 2048, 2048 } },
            4 },
        ChunkCase { "EmptyWritesGiveUp", 100, { 0, 0, 0 }, false, { { 0, 100 }, { 0, 100 }, { 0, 100 } }, 2 },
        ChunkCase {
            "TransferErrorEndsAtOnce", 5000, { kAll, -5 }, false, { { 0, 2048 }, { 2048, 2048 } }, 0 },
        ChunkCase { "EmptyDocumentNeedsNoTransfer", 0, {}, true, {}, 0 }),
    [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

TEST(ChunkLoopTest, ShortWriteIsReportedOnStandardOutput)
{
    const std::vector<char> bytes(2048, 'x');
    ScriptedDevice device({ 1000 });
    testing::internal::CaptureStdout();
    transfer::sendInChunks(bytes.data(), 2048, device.transfer(bytes.data()), hostos::print::WriteLimit());
    // 1048 is the 2048 bytes asked for minus the 1000 the device took.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "print miss 1048\n");
}

TEST(ChunkLoopTest, NoTransferOutlastsTheWriteLimit)
{
    const std::vector<char> bytes(100, 'x');
    ScriptedDevice unbounded({ kAll });
    // A default WriteLimit sets no deadline, so each transfer gets the fixed kTransferTimeoutMs.
    transfer::sendInChunks(bytes.data(), 100, unbounded.transfer(bytes.data()), hostos::print::WriteLimit());
    EXPECT_EQ(unbounded.timeouts, std::vector<int> { transfer::kTransferTimeoutMs });

    ScriptedDevice bounded({ kAll });
    // With a deadline 3 s ahead, the time-out is cut to what remains: above 0 and at most 3000 ms.
    const hostos::print::WriteLimit limit(std::chrono::steady_clock::now() + std::chrono::seconds(3));
    transfer::sendInChunks(bytes.data(), 100, bounded.transfer(bytes.data()), limit);
    ASSERT_EQ(bounded.timeouts.size(), 1u);
    EXPECT_GT(bounded.timeouts[0], 0);
    EXPECT_LE(bounded.timeouts[0], 3000);
}

TEST(ChunkLoopTest, OnceTheLimitIsOverNoTransferStartsAndNoRetryWaits)
{
    const std::vector<char> bytes(5000, 'x');
    hostos::print::WriteLimit limit;
    ScriptedDevice device({ kAll, kTimedOut });
    transfer::ChunkTransfer chunks = device.transfer(bytes.data());
    // The scripted write is copied out first, because calling chunks.bulkWrite inside its own
    // replacement would call the wrapper itself.
    const auto write = chunks.bulkWrite;
    // The limit ends while the second transfer waits on the device.
    chunks.bulkWrite = [&](const char* data, int length, int timeoutMs) {
        const int result = write(data, length, timeoutMs);
        // This runs after the second call is logged. That call also times out, so without the end
        // a paused retry would follow.
        if (device.transfers.size() == 2)
            limit.end();
        return result;
    };

    EXPECT_FALSE(transfer::sendInChunks(bytes.data(), 5000, chunks, limit));
    EXPECT_EQ(device.transfers.size(), 2u);
    // There is no third transfer and no pause: an ended limit stops retries as well as new chunks.
    EXPECT_EQ(device.pauses, 0);
}

// A device that takes a chunk only as its transfer's time runs out, past the limit's deadline: the limit
// stays over, however much later the device took it, and no chunk follows.
TEST(ChunkLoopTest, AChunkTakenPastTheDeadlineLeavesTheLimitOver)
{
    const std::vector<char> bytes(4 * transfer::kChunkSize, 'x');
    const hostos::print::WriteLimit limit(std::chrono::milliseconds(200));
    ScriptedDevice device({ ScriptedDevice::kAll });
    transfer::ChunkTransfer chunks = device.transfer(bytes.data());
    const auto write = chunks.bulkWrite;
    chunks.bulkWrite = [&](const char* data, int length, int timeoutMs) {
        // Only the second transfer sleeps out its whole time-out before taking the chunk, so it
        // returns after the limit is over.
        if (device.transfers.size() == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return write(data, length, timeoutMs);
    };

    EXPECT_FALSE(transfer::sendInChunks(bytes.data(), static_cast<int>(bytes.size()), chunks, limit));
    // The chunk was taken, yet the send still fails, and neither of the two remaining chunks is
    // tried.
    EXPECT_EQ(device.transfers.size(), 2u);
    EXPECT_TRUE(limit.isOver());
}

// A device that takes a chunk every 50 ms for `chunksTaken` chunks (all of them: -1) and then nothing,
// each transfer that takes nothing waiting out its time-out. Its limit allows 300 ms without a byte
// taken, less than the whole document takes.
struct SlowDeviceCase
{
    const char* name;
    int chunksTaken;
    bool sent;
};

void PrintTo(const SlowDeviceCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChunkLoopIdleTest : public ::testing::TestWithParam<SlowDeviceCase>
{
};

TEST_P(ChunkLoopIdleTest, TheLimitRunsFromTheLastChunkTaken)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kIdleSpan = std::chrono::milliseconds(300);
    const SlowDeviceCase& c = GetParam();
    std::vector<char> bytes(16 * transfer::kChunkSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    std::vector<char> taken;
    Clock::time_point lastTaken = Clock::now();
    transfer::ChunkTransfer chunks;
    chunks.bulkWrite = [&](const char* data, int length, int timeoutMs) {
        // Once chunksTaken chunks are in, every call waits out its full time-out and takes
        // nothing.
        if (c.chunksTaken >= 0 && static_cast<int>(taken.size()) >= c.chunksTaken * transfer::kChunkSize) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return transfer::kTimedOut;
        }
        // At 50 ms a chunk, the 16 chunks take about 800 ms, well past the 300 ms span, so a
        // success proves the span restarts with each chunk taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        taken.insert(taken.end(), data, data + length);
        lastTaken = Clock::now();
        return length;
    };
    chunks.pauseBeforeRetry = [] {};
    const hostos::print::WriteLimit limit(kIdleSpan);
    const Clock::time_point began = Clock::now();

    EXPECT_EQ(transfer::sendInChunks(bytes.data(), static_cast<int>(bytes.size()), chunks, limit), c.sent);
    const Clock::time_point ended = Clock::now();
    // Guards the test itself: a device that finished within the span could not show the restart.
    EXPECT_GT(inMs(lastTaken - began), inMs(kIdleSpan))
        << "the device took bytes for longer than the limit's span";
    // -1 means the whole document; 10 means 10 chunks, about 500 ms of taking, which is also past
    // the span.
    const size_t expected
        = c.chunksTaken < 0 ? bytes.size() : static_cast<size_t>(c.chunksTaken) * transfer::kChunkSize;
    ASSERT_EQ(taken.size(), expected);
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), bytes.begin()));
    if (!c.sent) {
        // Giving up comes no sooner than the span after the last chunk taken.
        EXPECT_GE(inMs(ended - lastTaken), inMs(kIdleSpan));
    }
}

INSTANTIATE_TEST_SUITE_P(SlowDevices, ChunkLoopIdleTest,
    ::testing::Values(SlowDeviceCase { "KeepsTakingPrintsWhole", -1, true },
        SlowDeviceCase { "StopsTakingEndsAfterTheSpan", 10, false }),
    [](const ::testing::TestParamInfo<SlowDeviceCase>& info) { return std::string(info.param.name); });

// --- libusb's own device lists ---

// A usbfs tree (USB_DEVFS_PATH) whose device files carry descriptors as the kernel's do, so that libusb
// lists devices that can be plugged and unplugged by the test.
class FakeUsbfs
{
public:
    // Creates bus directory 001 and points USB_DEVFS_PATH at the tree. The variable is
    // process-wide, so only one FakeUsbfs can be in use at a time, and the destructor removes it
    // again.
    FakeUsbfs()
    {
        QDir(dir_.path()).mkpath(QStringLiteral("001"));
        ::setenv("USB_DEVFS_PATH", QFile::encodeName(dir_.path()).constData(), 1);
    }
    ~FakeUsbfs() { ::unsetenv("USB_DEVFS_PATH"); }

    void plug(const QString& name, uint16_t vendorId, uint16_t productId) const
    {
        QFile file(dir_.path() + "/001/" + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(descriptors(vendorId, productId));
    }
    void unplug(const QString& name) const { QFile::remove(dir_.path() + "/001/" + name); }

private:
    static QByteArray descriptors(uint16_t vendorId, uint16_t productId)
    {
        // The vendor and product ids are stored low byte first.
        const char device[] = { 18, 1, 0, 2, 0, 0, 0, 64, char(vendorId & 0xff), char(vendorId >> 8),
            char(productId & 0xff), char(productId >> 8), 0, 1, 1, 2, 3, 1 };
        // Its endpoint addresses match the LastOfTwoOuts case, so 0x02 is the expected OUT
        // endpoint.
        const char config[] = { 9, 2, 39, 0, 1, 1, 0, char(0xc0), 50, // configuration
            9, 4, 0, 0, 3, 7, 1, 2, 0, // printer interface, 3 endpoints
            7, 5, char(0x81), 2, 64, 0, 0, 7, 5, 0x01, 2, 64, 0, 0, 7, 5, 0x02, 2, 64, 0, 0 };
        return QByteArray(device, sizeof(device)) + QByteArray(config, sizeof(config));
    }

    QTemporaryDir dir_;
};

TEST(LibusbPrintTest, DevicesComeWithTheirDescriptorsAndUnconfigurableOnesAreNotPrintedTo)
{
    FakeUsbfs usbfs;
    usbfs.plug(QStringLiteral("002"), 0x0416, 0x5011);

    // The lock is held for as long as the returned device pointers are used, as in the rescan test
    // below.
    std::lock_guard<std::recursive_mutex> lock(PrintServics::libusbMutex());
    const QList<struct usb_device*> devices = PrintServics::allUsbPrinter();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0]->descriptor.idVendor, 0x0416);
    EXPECT_EQ(devices[0]->descriptor.idProduct, 0x5011);
    EXPECT_EQ(transfer::chooseOutEndpoint(*devices[0]), 0x02);
    // A file is no device: configuring it fails, so nothing is sent.
    EXPECT_FALSE(PrintServics::libusbPrint(Document("abc", 3), devices[0]));
    EXPECT_FALSE(PrintServics::libusbPrint(Document("abc", 3), nullptr));
}

// The printer monitor rescans while a print thread uses the devices of its own scan; under
// AddressSanitizer a device freed by the rescan and still used by the print would be reported here.
TEST(LibusbPrintTest, RescanDuringAPrintLeavesThePrintersDevicesAlone)
{
    FakeUsbfs usbfs;
    usbfs.plug(QStringLiteral("002"), 0x0416, 0x5011);
    std::atomic<bool> printing { true };

    // Plugs and unplugs a second device on alternate passes and rescans each time, so the list
    // keeps changing while the main thread prints.
    std::thread monitor([&] {
        for (int i = 0; printing; ++i) {
            if (i % 2 == 0)
                usbfs.plug(QStringLiteral("003"), 0x0483, 0x5720);
            else
                usbfs.unplug(QStringLiteral("003"));
            PrintServics::allUsbPrinter();
        }
    });
    int seen = 0;
    for (int round = 0; round < 200; ++round) {
        // Each round holds the mutex over its whole scan and all its prints, the way a print
        // thread does.
        std::lock_guard<std::recursive_mutex> lock(PrintServics::libusbMutex());
        for (struct usb_device* device : PrintServics::allUsbPrinter()) {
            // Holds the device as long as a print would, so that an unguarded rescan gets to free it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            seen += device->descriptor.idVendor == 0x0416 && transfer::chooseOutEndpoint(*device) == 0x02;
            PrintServics::libusbPrint(Document("abc", 3), device);
        }
    }
    printing = false;
    monitor.join();
    // 200 means the 0x0416 device was found with its OUT endpoint once in each of the 200 rounds,
    // whatever the second device was doing.
    EXPECT_EQ(seen, 200);
}

} // namespace
