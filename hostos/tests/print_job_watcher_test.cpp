#include "hostos/print/print_warnings.h"
#include "print/print_job_watcher.h"
#include "support/fake_spooler.h"
#include "support/warning_lines.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using hostos::print::JobState;
using hostos::print::PrintJobWatcher;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kTimeout = PrintJobWatcher::kJobTimeout;
constexpr std::chrono::milliseconds kCancelTimeout = PrintJobWatcher::kCancelTimeout;
constexpr std::chrono::milliseconds kPoll = PrintJobWatcher::kLongestPoll;

struct Report
{
    int jobId;
    QString printerName;
    bool printed;
    std::chrono::milliseconds at; // on the test's clock
};

// Collects the answers, from the watcher's thread or the test's.
class Reports
{
public:
    explicit Reports(const FakeClock& clock)
        : clock_(clock)
    {
    }
    PrintJobWatcher::Callback callback()
    {
        return [this](int jobId, const QString& printerName, bool printed) {
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back({ jobId, printerName, printed, clock_.now() });
            changed_.notify_all();
        };
    }
    // A guard against a hang, not a measure of speed.
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return reports_.size() >= count; });
    }
    std::vector<Report> all() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    size_t count() const { return all().size(); }
    // The one answer of the job; fails the test when there is not exactly one.
    Report of(int jobId) const
    {
        std::vector<Report> found;
        for (const Report& report : all()) {
            if (report.jobId == jobId)
                found.push_back(report);
        }
        EXPECT_EQ(found.size(), 1u) << "answers of job " << jobId;
        return found.empty() ? Report { jobId, QString(), false, -1ms } : found.front();
    }

private:
    const FakeClock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

int mayPrintWarnings(const QStringList& warnings)
{
    return static_cast<int>(std::count_if(warnings.begin(), warnings.end(),
        [](const QString& line) { return line.contains(QStringLiteral("may print until then")); }));
}

// Long enough that a test only passes when the watcher does not sleep where it must not.
const PrintJobWatcher::Timing kNeverPoll { std::chrono::hours(1), std::chrono::hours(1), kTimeout };

class PrintJobWatcherTest : public ::testing::Test
{
protected:
    // A job handed over to the queue and given to the watcher.
    void add(PrintJobWatcher& watcher, int jobId, const QString& printerName = QStringLiteral("Kitchen"))
    {
        watcher.addJob(spooler.handOver(jobId, printerName), reports.callback());
    }
    // Passes as the watcher's thread makes them, the clock moving to the next one due after each pass that
    // answered nothing (a tenth of a second at most, so that `done` sees every moment that matters to it),
    // until `done` or `until` on the clock.
    void drive(PrintJobWatcher& watcher, const std::function<bool()>& done, std::chrono::milliseconds until)
    {
        while (!done() && clock.now() < until) {
            if (!watcher.runPass())
                clock.advance(std::clamp(watcher.untilNextDue(), 1ms, 100ms));
        }
    }
    void driveUntil(PrintJobWatcher& watcher, std::chrono::milliseconds until)
    {
        drive(
            watcher, [] { return false; }, until);
    }

    FakeClock clock;
    FakeSpooler spooler { clock };
    Reports reports { clock };
};

// A table of cases, each named by its `name`.
template <typename Case>
class PrintJobWatcherCasesTest : public PrintJobWatcherTest, public ::testing::WithParamInterface<Case>
{
};

template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

struct BusyCase
{
    const char* name;
    std::chrono::milliseconds printTime;
    int receipts;
    int queues;
    std::chrono::milliseconds apart; // between two receipts handed over
};

void PrintTo(const BusyCase& c, std::ostream* out)
{
    *out << c.name;
}

using PrintJobWatcherBusyTest = PrintJobWatcherCasesTest<BusyCase>;

// A printer that prints, however long its line: every receipt prints, in its order, and is answered
// printed as it ends, whatever it waited behind the others.
TEST_P(PrintJobWatcherBusyTest, EveryReceiptPrintsAndIsAnsweredAsItEnds)
{
    const BusyCase& c = GetParam();
    PrintJobWatcher watcher(spooler, clock);
    const QStringList queues
        = QStringList { QStringLiteral("Kitchen"), QStringLiteral("Bar") }.mid(0, c.queues);
    for (const QString& queue : queues)
        spooler.setPrintTime(queue, c.printTime);
    int handedOver = 0;
    const auto handOverDue = [&] {
        while (handedOver < c.receipts && clock.now() >= 1000ms + handedOver * c.apart) {
            add(watcher, handedOver + 1, queues[handedOver % c.queues]);
            ++handedOver;
        }
        return reports.count() == static_cast<size_t>(c.receipts);
    };
    drive(watcher, handOverDue, 1000ms + (c.receipts + 1) * (c.printTime + c.apart) + kTimeout);

    ASSERT_EQ(reports.count(), static_cast<size_t>(c.receipts));
    for (const QString& queue : queues) {
        SCOPED_TRACE(queue.toStdString());
        const std::vector<FakeSpooler::Print> prints = spooler.prints(queue);
        ASSERT_EQ(prints.size(), static_cast<size_t>(c.receipts / c.queues));
        for (size_t i = 0; i < prints.size(); ++i) {
            SCOPED_TRACE(prints[i].jobId);
            if (i > 0) {
                EXPECT_LT(prints[i - 1].jobId, prints[i].jobId) << "out of order";
            }
            const Report heard = reports.of(prints[i].jobId);
            EXPECT_TRUE(heard.printed);
            EXPECT_GE(heard.at, prints[i].ended);
            EXPECT_LE(heard.at, prints[i].ended + kPoll);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, PrintJobWatcherBusyTest,
    ::testing::Values(BusyCase { "SixtyAtOnceThreeSecondsEach", 3000ms, 60, 1, 0ms },
        BusyCase { "TwentyAtOnceThreeQuartersOfASecondEach", 750ms, 20, 1, 0ms },
        BusyCase { "TenOnEachOfTwoQueues", 3000ms, 20, 2, 0ms },
        BusyCase { "OneASecondThreeSecondsEach", 3000ms, 10, 1, 1000ms }),
    caseName<BusyCase>);

// The spooler starts the next receipt itself the moment the one before ends: the one behind the receipt in
// print is released already, the rest stay held.
TEST_F(PrintJobWatcherTest, TheNextReceiptStartsTheMomentTheOneBeforeEnds)
{
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), 3000ms);
    for (const int jobId : { 1, 2, 3, 4 })
        add(watcher, jobId);
    add(watcher, 5, QStringLiteral("Bar"));
    watcher.runPass();
    EXPECT_EQ(spooler.released(), (std::vector<int> { 5, 1, 2 }));

    drive(
        watcher, [&] { return reports.count() == 5; }, 30000ms);
    const std::vector<FakeSpooler::Print> prints = spooler.prints(QStringLiteral("Kitchen"));
    ASSERT_EQ(prints.size(), 4u);
    for (size_t i = 1; i < prints.size(); ++i) {
        EXPECT_EQ(prints[i].started, prints[i - 1].ended) << "idle before job " << prints[i].jobId;
    }
}

// While one receipt prints for long, the queue is asked about a few times a second, however many wait
// behind it.
TEST_F(PrintJobWatcherTest, ALongPrintCostsAFewQuestionsASecond)
{
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), 15000ms);
    for (int jobId = 1; jobId <= 40; ++jobId)
        add(watcher, jobId);
    driveUntil(watcher, 6000ms);
    const int before = spooler.requestCount();
    driveUntil(watcher, 16000ms);

    const int perSecond = (spooler.requestCount() - before) / 10;
    EXPECT_LE(perSecond, 1000ms / kPoll + 1);
    EXPECT_EQ(reports.count(), 0u);
}

struct ListingCase
{
    const char* name;
    int receipts;
    std::chrono::milliseconds printTime;
    int listings; // at most
};

void PrintTo(const ListingCase& c, std::ostream* out)
{
    *out << c.name;
}

using PrintJobWatcherListingTest = PrintJobWatcherCasesTest<ListingCase>;

// Listing the printer's connections walks every connection of the host: receipts that print in a few
// seconds cost no listing at all, a long one about one a second from its fifth second on. A printer that
// keeps taking the long one's bytes is printing all the same.
TEST_P(PrintJobWatcherListingTest, OnlyALongReceiptCostsListings)
{
    const ListingCase& c = GetParam();
    PrintJobWatcher watcher(spooler, clock);
    const QString kitchen = QStringLiteral("Kitchen");
    spooler.setPrintTime(kitchen, c.printTime);
    spooler.setIntake([&](const QString& printerName) {
        hostos::print::PrinterIntake intake;
        for (const FakeSpooler::Print& print : spooler.prints(printerName)) {
            const std::chrono::milliseconds reading = clock.now() - print.started;
            if (print.ended == FakeSpooler::kStopped)
                intake.insert(QStringLiteral("connection %1").arg(print.jobId),
                    std::max<qint64>(0, 100000 - 3 * reading.count()));
        }
        return std::optional<hostos::print::PrinterIntake>(intake);
    });
    for (int jobId = 1; jobId <= c.receipts; ++jobId)
        add(watcher, jobId);
    drive(
        watcher, [&] { return reports.count() == static_cast<size_t>(c.receipts); },
        1000ms + c.receipts * (c.printTime + kTimeout));

    ASSERT_EQ(reports.count(), static_cast<size_t>(c.receipts));
    for (int jobId = 1; jobId <= c.receipts; ++jobId)
        EXPECT_TRUE(reports.of(jobId).printed) << jobId;
    EXPECT_LE(spooler.listingCount(), c.listings);
}

INSTANTIATE_TEST_SUITE_P(Receipts, PrintJobWatcherListingTest,
    ::testing::Values(ListingCase { "TwentyOfThreeSeconds", 20, 3000ms, 0 },
        ListingCase { "OneOfThirtySeconds", 1, 30000ms, 27 }),
    caseName<ListingCase>);

struct EndCase
{
    const char* name;
    std::chrono::milliseconds endsBefore; // how long before its time-out the first receipt ends
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

using PrintJobWatcherEndTest = PrintJobWatcherCasesTest<EndCase>;

// A printer that ends the first receipt of a line of three just before its time-out (paper reloaded, a
// cover closed at about that time) did not stop: every receipt prints, each answered printed, none canceled.
TEST_P(PrintJobWatcherEndTest, AReceiptThatEndsInTimeIsNoStoppedPrinter)
{
    const EndCase& c = GetParam();
    PrintJobWatcher watcher(spooler, clock);
    const QString kitchen = QStringLiteral("Kitchen");
    spooler.setPrintTime(kitchen, kTimeout - c.endsBefore);
    for (const int jobId : { 1, 2, 3 })
        add(watcher, jobId);
    drive(
        watcher, [&] { return reports.count() == 3; }, 1000ms + 4 * kTimeout);

    ASSERT_EQ(reports.count(), 3u);
    for (const int jobId : { 1, 2, 3 })
        EXPECT_TRUE(reports.of(jobId).printed) << jobId;
    EXPECT_TRUE(spooler.canceled().empty());
    EXPECT_EQ(spooler.prints(kitchen).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Ends, PrintJobWatcherEndTest,
    ::testing::Values(EndCase { "AHundredAndFiftyMillisecondsBefore", 150ms },
        EndCase { "AHundredMillisecondsBefore", 100ms }, EndCase { "FiftyMillisecondsBefore", 50ms },
        EndCase { "TenMillisecondsBefore", 10ms }, EndCase { "AMillisecondBefore", 1ms },
        EndCase { "AtItsTimeOut", 0ms }),
    caseName<EndCase>);

// A receipt that ends a millisecond after the spooler showed it unfinished to a look asked just before its
// time-out, the answer coming after that time-out from a slow spooler: the look saw the receipt in print
// before its time-out, which is no stopped printer. Every receipt prints, answered printed, none canceled.
TEST_F(PrintJobWatcherTest, AReceiptSeenInPrintBeforeItsTimeOutIsNoStoppedPrinter)
{
    PrintJobWatcher watcher(spooler, clock);
    const QString kitchen = QStringLiteral("Kitchen");
    spooler.setPrintTime(kitchen, std::chrono::hours(1));
    for (const int jobId : { 1, 2, 3 })
        add(watcher, jobId);
    const std::chrono::milliseconds due = 1000ms + kTimeout;
    bool slowed = false;
    // The first question in the last quarter of a second before the time-out, which comes whatever the
    // polls, as they are a fifth of a second apart at most, is answered after the time-out; the next
    // ones at once.
    spooler.onQuestion([&] {
        if (slowed)
            spooler.setLatency(0ms);
        if (slowed || clock.now() < due - 250ms || clock.now() >= due - 1ms)
            return;
        slowed = true;
        spooler.setPrintTime(kitchen, clock.now() + 1ms - spooler.prints(kitchen).front().started);
        spooler.setLatency(due + 50ms - clock.now());
    });
    drive(
        watcher, [&] { return reports.count() == 3; }, 1000ms + 4 * kTimeout);

    ASSERT_TRUE(slowed) << "no question in the last quarter of a second before the time-out";
    ASSERT_EQ(reports.count(), 3u);
    for (const int jobId : { 1, 2, 3 })
        EXPECT_TRUE(reports.of(jobId).printed) << jobId;
    EXPECT_TRUE(spooler.canceled().empty());
}

// A receipt whose printer ends it only after its time-out stopped all the same: the one in print is
// answered not printed once its cancel is confirmed, and the held one behind it at once.
TEST_F(PrintJobWatcherTest, AReceiptThatEndsAfterItsTimeOutIsAStoppedPrinter)
{
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), kTimeout + 50ms);
    for (const int jobId : { 1, 2, 3 })
        add(watcher, jobId);
    drive(
        watcher, [&] { return reports.count() == 3; }, 1000ms + 4 * kTimeout);

    ASSERT_EQ(reports.count(), 3u);
    for (const int jobId : { 1, 2, 3 })
        EXPECT_FALSE(reports.of(jobId).printed) << jobId;
    EXPECT_LE(reports.of(3).at, 1000ms + kTimeout + 10ms);
}

struct OthersCase
{
    const char* name;
    int jobs; // another program's jobs ahead, 3 s each
};

void PrintTo(const OthersCase& c, std::ostream* out)
{
    *out << c.name;
}

using PrintJobWatcherOthersTest = PrintJobWatcherCasesTest<OthersCase>;

// Another program's jobs ahead on the same queue (a few pages from an office program) each have their
// turn: the receipts handed over behind them all print, each answered printed, and the watcher neither
// releases nor cancels a job of the other program.
TEST_P(PrintJobWatcherOthersTest, ReceiptsBehindAnotherProgramsJobsAllPrint)
{
    const OthersCase& c = GetParam();
    PrintJobWatcher watcher(spooler, clock);
    const QString kitchen = QStringLiteral("Kitchen");
    spooler.setPrintTime(kitchen, 3000ms);
    for (int jobId = 1; jobId <= c.jobs; ++jobId) {
        spooler.handOver(jobId, kitchen);
        spooler.setState(jobId, JobState::Waiting);
    }
    for (int jobId = 101; jobId <= 105; ++jobId)
        add(watcher, jobId);
    drive(
        watcher, [&] { return reports.count() == 5; }, 1000ms + (c.jobs + 5) * 3000ms + kTimeout);

    ASSERT_EQ(reports.count(), 5u);
    for (int jobId = 101; jobId <= 105; ++jobId)
        EXPECT_TRUE(reports.of(jobId).printed) << jobId;
    EXPECT_TRUE(spooler.canceled().empty());
    EXPECT_EQ(spooler.released(), (std::vector<int> { 101, 102, 103, 104, 105 }));
}

INSTANTIATE_TEST_SUITE_P(Jobs, PrintJobWatcherOthersTest,
    ::testing::Values(OthersCase { "EighteenSeconds", 6 }, OthersCase { "TwentyOneSeconds", 7 },
        OthersCase { "ThirtySeconds", 10 }),
    caseName<OthersCase>);

// Another program's job that does not end within the time-out of its own turn is a stopped printer: the
// receipts behind it are answered not printed, and that job is left alone, as it is not the agent's.
TEST_F(PrintJobWatcherTest, AnotherProgramsJobThatNeverEndsIsAStoppedPrinter)
{
    PrintJobWatcher watcher(spooler, clock);
    const QString kitchen = QStringLiteral("Kitchen");
    spooler.setPrintTime(kitchen, 3000ms);
    for (const int jobId : { 1, 2 }) {
        spooler.handOver(jobId, kitchen);
        spooler.setState(jobId, JobState::Waiting);
    }
    add(watcher, 101);
    add(watcher, 102);
    drive(
        watcher, [&] { return spooler.prints(kitchen).size() == 2; }, 10000ms);
    spooler.setPrintTime(kitchen, FakeSpooler::kStopped);
    const std::chrono::milliseconds turn = spooler.prints(kitchen).back().started;
    drive(
        watcher, [&] { return reports.count() == 2; }, 60000ms);

    ASSERT_EQ(reports.count(), 2u);
    for (const int jobId : { 101, 102 }) {
        EXPECT_FALSE(reports.of(jobId).printed) << jobId;
        EXPECT_GE(reports.of(jobId).at, turn + kTimeout) << jobId;
        EXPECT_LE(reports.of(jobId).at, turn + kTimeout + 2 * kPoll) << jobId;
    }
    const std::vector<int> canceled = spooler.canceled();
    EXPECT_EQ(std::count(canceled.begin(), canceled.end(), 1), 0);
    EXPECT_EQ(std::count(canceled.begin(), canceled.end(), 2), 0);
    EXPECT_EQ(spooler.stateOf(2), JobState::Waiting);
}

// Another program's job that CUPS holds on the queue, below the receipt in print, is no turn: CUPS skips
// it. When its program cancels it, the time of the receipt in print goes on as it was: a printer that took
// nothing since that receipt could start counts as stopped at its time-out.
TEST_F(PrintJobWatcherTest, AnotherProgramsHeldJobIsNoTurn)
{
    PrintJobWatcher watcher(spooler, clock);
    const QString kitchen = QStringLiteral("Kitchen");
    spooler.setPrintTime(kitchen, FakeSpooler::kStopped);
    spooler.handOver(1, kitchen);
    add(watcher, 101);
    driveUntil(watcher, 15000ms);
    spooler.setState(1, JobState::Failed);
    drive(
        watcher, [&] { return reports.count() == 1; }, 60000ms);

    ASSERT_EQ(reports.count(), 1u);
    EXPECT_FALSE(reports.of(101).printed);
    EXPECT_LE(reports.of(101).at, 1000ms + kTimeout + 2 * kPoll);
}

struct OwnConnectionCase
{
    const char* name;
    bool othersJobInPrint; // another program's job prints ahead of the receipt, on a connection of its own
    bool ourAnsweredJobReleased; // a job of ours answered while held, behind the receipt in print, is
                                 // released by another program
    int receipt; // the receipt answered not printed
    QStringList told; // the connections it is told of as its own
};

void PrintTo(const OwnConnectionCase& c, std::ostream* out)
{
    *out << c.name;
}

using PrintJobWatcherOwnConnectionTest = PrintJobWatcherCasesTest<OwnConnectionCase>;

// A printer that stops reading holds each print's connection, whoever's job it is. A receipt answered not
// printed is told of the connections that came while it was in print alone: not of another program's
// job's, which came in that job's turn; and its own is its own though a job of ours out of line waits on
// the queue below it.
TEST_P(PrintJobWatcherOwnConnectionTest, AReceiptIsToldOfItsOwnConnectionsAlone)
{
    const OwnConnectionCase& c = GetParam();
    PrintJobWatcher watcher(spooler, clock);
    const QString kitchen = QStringLiteral("Kitchen");
    spooler.setPrintTime(kitchen, FakeSpooler::kStopped);
    spooler.setIntake([&](const QString& printerName) {
        hostos::print::PrinterIntake intake;
        for (const FakeSpooler::Print& print : spooler.prints(printerName)) {
            if (print.ended == FakeSpooler::kStopped)
                intake.insert(QStringLiteral("connection %1").arg(print.jobId), 4096);
        }
        return std::optional<hostos::print::PrinterIntake>(intake);
    });
    if (c.othersJobInPrint) {
        spooler.handOver(1, kitchen);
        spooler.setState(1, JobState::Waiting);
    }
    if (c.ourAnsweredJobReleased) {
        spooler.setCancelTaken(CancelTaken::NeverCarriedOut);
        hostos::print::HandedOverJob undelivered = spooler.handOver(1, kitchen);
        undelivered.jobId = 0;
        undelivered.undelivered = JobState::Uncanceled;
        watcher.addJob(undelivered, reports.callback());
    }
    add(watcher, c.receipt);
    if (c.ourAnsweredJobReleased) {
        driveUntil(watcher, 3000ms);
        spooler.setState(1, JobState::Waiting);
    }
    const auto answered = [&] {
        const std::vector<Report> all = reports.all();
        return std::any_of(
            all.begin(), all.end(), [&](const Report& report) { return report.jobId == c.receipt; });
    };
    drive(watcher, answered, 120000ms);

    ASSERT_FALSE(reports.of(c.receipt).printed);
    EXPECT_EQ(spooler.notedConnections(c.receipt), c.told);
}

INSTANTIATE_TEST_SUITE_P(Queues, PrintJobWatcherOwnConnectionTest,
    ::testing::Values(OwnConnectionCase { "BehindAnotherProgramsJobInPrint", true, false, 101, {} },
        OwnConnectionCase { "AboveOurAnsweredJobThatAnotherProgramReleased", false, true, 2,
            { QStringLiteral("connection 2") } }),
    caseName<OwnConnectionCase>);

struct IntakeCase
{
    const char* name;
    bool seen; // the host sees the printer take bytes
    std::chrono::milliseconds readsFor; // how long the printer reads; max: to the end
    bool printed; // what the long receipt is answered
    qint64 writtenPerSecond = 0; // how fast the sender hands the bytes to the host; 0: all at once
    std::chrono::milliseconds seenEvery { 0 }; // the host sees the intake once in each such span; 0: always
};

void PrintTo(const IntakeCase& c, std::ostream* out)
{
    *out << c.name;
}

using PrintJobWatcherIntakeTest = PrintJobWatcherCasesTest<IntakeCase>;

// A long receipt to a printer that reads 3,000 bytes a second (67,298 bytes, 22.4 s of printing) and an
// ordinary one handed over a second after it. Where the host sees the printer take the bytes, a printer
// that keeps taking them is no stopped printer: both print, each answered printed; one that stops
// taking them counts as stopped 20 s after the last it took, and only the receipt in print is told of
// its own connection's bytes. More bytes held while the sender writes is no progress. Bytes taken are
// dated at the last look that saw the connection before, not at the look that sees them gone, however
// far apart the two. Where the host cannot see it, the receipt has 20 s to end.
TEST_P(PrintJobWatcherIntakeTest, APrinterThatTakesBytesIsNoStoppedPrinter)
{
    const IntakeCase& c = GetParam();
    constexpr qint64 kLongReceipt = 67298;
    constexpr qint64 kOrdinaryReceipt = 1200;
    constexpr qint64 kRate = 3000;
    // How long the printer takes to read a receipt whole.
    const auto readTime = [](qint64 bytes) { return std::chrono::milliseconds(bytes * 1000 / kRate); };
    const QString kitchen = QStringLiteral("Kitchen");
    const auto sizeOf = [&](int jobId) { return jobId == 1 ? kLongReceipt : kOrdinaryReceipt; };
    // The bytes a print's connection still holds: what the sender wrote and the printer has not read of it.
    const auto held = [&](const FakeSpooler::Print& print) {
        const std::chrono::milliseconds reading = std::min(clock.now() - print.started, c.readsFor);
        const qint64 written = c.writtenPerSecond == 0
            ? sizeOf(print.jobId)
            : std::min(
                sizeOf(print.jobId), c.writtenPerSecond * (clock.now() - print.started).count() / 1000);
        return std::max<qint64>(0, written - kRate * reading.count() / 1000);
    };
    std::chrono::milliseconds lastSeen = -std::chrono::hours(1);
    if (c.seen) {
        spooler.setIntake([&](const QString& printerName) -> std::optional<hostos::print::PrinterIntake> {
            if (c.seenEvery.count() > 0 && clock.now() / c.seenEvery == lastSeen / c.seenEvery)
                return std::nullopt;
            lastSeen = clock.now();
            hostos::print::PrinterIntake intake;
            for (const FakeSpooler::Print& print : spooler.prints(printerName)) {
                if (print.ended == FakeSpooler::kStopped)
                    intake.insert(QStringLiteral("connection %1").arg(print.jobId), held(print));
            }
            return intake;
        });
    }
    // The printer ends a receipt once it read it all, or never once it stopped reading.
    spooler.setPrintTime(kitchen,
        c.readsFor == std::chrono::milliseconds::max() ? readTime(kLongReceipt) : FakeSpooler::kStopped);
    PrintJobWatcher watcher(spooler, clock);
    add(watcher, 1);
    drive(
        watcher, [&] { return reports.count() == 1; }, 2000ms);
    add(watcher, 2);
    drive(
        watcher,
        [&] {
            if (c.printed && !spooler.prints(kitchen).empty()
                && spooler.prints(kitchen)[0].ended <= clock.now())
                spooler.setPrintTime(kitchen, readTime(kOrdinaryReceipt));
            return reports.count() == 2;
        },
        120000ms);

    ASSERT_EQ(reports.count(), 2u);
    EXPECT_EQ(reports.of(1).printed, c.printed);
    EXPECT_EQ(reports.of(2).printed, c.printed);
    if (!c.printed) {
        const std::chrono::milliseconds quietFrom
            = 1000ms + (c.seen ? std::min(c.readsFor, readTime(kLongReceipt)) : 0ms);
        // The last bytes taken are seen at the next look, and counted from the look before it.
        EXPECT_GE(reports.of(1).at, quietFrom + kTimeout - std::max(kPoll, c.seenEvery));
        EXPECT_LE(reports.of(1).at, quietFrom + kTimeout + 2 * kPoll);
        EXPECT_EQ(spooler.notedConnections(2), QStringList()) << "the ordinary receipt never started";
        if (c.seen) {
            EXPECT_EQ(spooler.notedConnections(1), QStringList { QStringLiteral("connection 1") });
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Printers, PrintJobWatcherIntakeTest,
    ::testing::Values(IntakeCase { "SeenReadingToTheEnd", true, std::chrono::milliseconds::max(), true },
        IntakeCase { "SeenStoppingAfterTenSeconds", true, 10000ms, false },
        IntakeCase { "SeenTakingNothing", true, 0ms, false },
        IntakeCase { "UnseenStoppingAfterTenSeconds", false, 10000ms, false },
        IntakeCase { "SeenFillingWhileTakingNothing", true, 0ms, false, 2000 },
        IntakeCase { "SeenEveryTwoSecondsStoppingAfterTenSeconds", true, 10000ms, false, 0, 2000ms }),
    caseName<IntakeCase>);

struct StopCase
{
    const char* name;
    int printedFirst; // receipts the printer finishes before it stops
};

void PrintTo(const StopCase& c, std::ostream* out)
{
    *out << c.name;
}

using PrintJobWatcherStopTest = PrintJobWatcherCasesTest<StopCase>;

// A printer that stops (takes nothing, or never finishes the receipt in print): the receipt in print is
// answered not printed at the time-out counted from when it could start, and every one behind it at once;
// the one released behind it is canceled before it, and none behind it ever starts.
TEST_P(PrintJobWatcherStopTest, TheReceiptInPrintAndEveryOneBehindItAreAnsweredNotPrinted)
{
    const StopCase& c = GetParam();
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    const QString kitchen = QStringLiteral("Kitchen");
    spooler.setPrintTime(kitchen, c.printedFirst > 0 ? 3000ms : FakeSpooler::kStopped);
    for (int jobId = 1; jobId <= 6; ++jobId)
        add(watcher, jobId);
    std::chrono::milliseconds stoppedFrom = 1000ms;
    if (c.printedFirst > 0) {
        drive(
            watcher, [&] { return spooler.prints(kitchen).size() > static_cast<size_t>(c.printedFirst); },
            60000ms);
        spooler.setPrintTime(kitchen, FakeSpooler::kStopped);
        stoppedFrom = spooler.prints(kitchen).back().started;
    }
    drive(
        watcher, [&] { return reports.count() == 6; }, 120000ms);

    ASSERT_EQ(reports.count(), 6u);
    const int inPrint = c.printedFirst + 1;
    for (int jobId = 1; jobId < inPrint; ++jobId)
        EXPECT_TRUE(reports.of(jobId).printed) << jobId;
    const Report stopped = reports.of(inPrint);
    EXPECT_FALSE(stopped.printed);
    // The end of the one before is seen within a poll, and the time-out within another.
    EXPECT_GE(stopped.at, stoppedFrom + kTimeout);
    EXPECT_LE(stopped.at, stoppedFrom + kTimeout + 2 * kPoll);
    for (int jobId = inPrint + 1; jobId <= 6; ++jobId) {
        EXPECT_FALSE(reports.of(jobId).printed) << jobId;
        EXPECT_LE(reports.of(jobId).at, stopped.at) << jobId;
    }
    EXPECT_EQ(spooler.prints(kitchen).size(), static_cast<size_t>(inPrint)) << "a receipt behind it started";
    const std::vector<int> canceled = spooler.canceled();
    const auto firstCancelOf
        = [&](int jobId) { return std::find(canceled.begin(), canceled.end(), jobId) - canceled.begin(); };
    EXPECT_LT(firstCancelOf(inPrint + 1), firstCancelOf(inPrint)) << "the one behind was canceled after";
    EXPECT_EQ(mayPrintWarnings(warnings.all()), 0) << warnings.all().join('\n').toStdString();

    // Every one of them is canceled in the end, none released but the one in print and the next.
    drive(
        watcher, [&] { return watcher.uncanceledJobCount() == 0; }, 180000ms);
    for (int jobId = inPrint; jobId <= 6; ++jobId)
        EXPECT_EQ(spooler.stateOf(jobId), JobState::Failed) << jobId;
    std::vector<int> expectedReleased;
    for (int jobId = 1; jobId <= inPrint + 1; ++jobId)
        expectedReleased.push_back(jobId);
    EXPECT_EQ(spooler.released(), expectedReleased);
}

INSTANTIATE_TEST_SUITE_P(Printers, PrintJobWatcherStopTest,
    ::testing::Values(StopCase { "TakesNothing", 0 }, StopCase { "StopsAfterTwo", 2 }), caseName<StopCase>);

// The receipts held behind a stopped printer are answered at once, in the order they were handed over.
TEST_F(PrintJobWatcherTest, TheReceiptsHeldBehindAStoppedPrinterAreAnsweredInTheirOrder)
{
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), FakeSpooler::kStopped);
    for (int jobId = 1; jobId <= 6; ++jobId)
        add(watcher, jobId);
    drive(
        watcher, [&] { return reports.count() == 6; }, 60000ms);

    ASSERT_EQ(reports.count(), 6u);
    std::vector<int> held;
    for (const Report& report : reports.all()) {
        if (report.jobId > 2)
            held.push_back(report.jobId);
    }
    EXPECT_EQ(held, (std::vector<int> { 3, 4, 5, 6 }));
}

struct CancelCase
{
    const char* name;
    CancelTaken taken;
    bool printed;
    std::chrono::milliseconds heardAfterTheTimeOut;
    int warnings;
};

void PrintTo(const CancelCase& c, std::ostream* out)
{
    *out << c.name;
}

using PrintJobWatcherCancelTest = PrintJobWatcherCasesTest<CancelCase>;

// A receipt whose printer stopped is answered once the spooler confirms its cancel or its completion; a
// cancel never confirmed is tried at every look until the cancel time-out, then it is answered not
// printed with a warning.
TEST_P(PrintJobWatcherCancelTest, TheReceiptInPrintIsAnsweredOnceItsCancelIsSettled)
{
    const CancelCase& c = GetParam();
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), FakeSpooler::kStopped);
    spooler.setCancelTaken(c.taken);
    add(watcher, 7);
    drive(
        watcher, [&] { return reports.count() == 1; }, 60000ms);

    ASSERT_EQ(reports.count(), 1u);
    EXPECT_EQ(reports.of(7).printed, c.printed);
    EXPECT_GE(reports.of(7).at, 1000ms + kTimeout + c.heardAfterTheTimeOut);
    EXPECT_LE(reports.of(7).at, 1000ms + kTimeout + c.heardAfterTheTimeOut + kPoll);
    ASSERT_EQ(warnings.all().size(), c.warnings) << warnings.all().join('\n').toStdString();
    if (c.warnings > 0) {
        EXPECT_EQ(warnings.all()[0],
            QStringLiteral("print job 7 on Kitchen could not be canceled yet: the agent cancels it as soon "
                           "as CUPS answers again, at the latest at its next start, and the receipt may "
                           "print until then"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cancels, PrintJobWatcherCancelTest,
    ::testing::Values(CancelCase { "Canceled", CancelTaken::Cancels, false, 0ms, 0 },
        CancelCase { "RefusedOnce", CancelTaken::RefusedOnce, false, kPoll, 0 },
        CancelCase { "CompletedBeforeTheCancel", CancelTaken::CompletedFirst, true, 0ms, 0 },
        CancelCase { "NeverCarriedOut", CancelTaken::NeverCarriedOut, false, kCancelTimeout, 1 }),
    caseName<CancelCase>);

struct PollCase
{
    const char* name;
    std::chrono::milliseconds inPrint; // how long the receipt was in print at a look
    std::chrono::milliseconds nextAfter; // how much later the queue is asked again
};

void PrintTo(const PollCase& c, std::ostream* out)
{
    *out << c.name;
}

using PrintJobWatcherPollTest = PrintJobWatcherCasesTest<PollCase>;

// A queue is asked about as soon as a job is added, then again after a tenth of the time its receipt in
// print has had, within the shortest and the longest poll: the end of a receipt is seen a few
// milliseconds after the spooler finished it, the end of any within the longest poll.
TEST_P(PrintJobWatcherPollTest, TheQueueIsAskedAgainAfterATenthOfItsReceiptsTime)
{
    const PollCase& c = GetParam();
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), std::chrono::hours(1));
    add(watcher, 7);
    watcher.runPass();
    const int asked = spooler.requestCount();
    EXPECT_EQ(asked, 2) << "the queue asked about, and the job released";
    clock.set(1000ms + c.inPrint);
    watcher.runPass();
    ASSERT_EQ(spooler.requestCount(), asked + 1);

    clock.set(1000ms + c.inPrint + c.nextAfter - 1ms);
    watcher.runPass();
    EXPECT_EQ(spooler.requestCount(), asked + 1) << "asked again too soon";
    clock.set(1000ms + c.inPrint + c.nextAfter);
    watcher.runPass();
    EXPECT_EQ(spooler.requestCount(), asked + 2) << "not asked again in time";
}

INSTANTIATE_TEST_SUITE_P(Steps, PrintJobWatcherPollTest,
    ::testing::Values(
        PollCase { "JustReleased", PrintJobWatcher::kShortestPoll, PrintJobWatcher::kShortestPoll },
        PollCase { "ShorterThanTenShortestPolls", 30ms, PrintJobWatcher::kShortestPoll },
        PollCase { "ATenthOfItsTime", 700ms, 70ms },
        PollCase { "NeverLaterThanTheLongestPoll", 15000ms, kPoll }),
    caseName<PollCase>);

struct UncanceledCase
{
    const char* name;
    bool fromHandOver; // the hand-over could not cancel it; else the watcher's time-out could not
    CancelTaken later; // how the spooler takes the cancels after the answer
    size_t keptAfterARetry; // jobs still to cancel after one more try
};

void PrintTo(const UncanceledCase& c, std::ostream* out)
{
    *out << c.name;
}

using PrintJobWatcherUncanceledTest = PrintJobWatcherCasesTest<UncanceledCase>;

// A job answered not printed whose cancel the spooler never confirmed is canceled again a second apart,
// without a second warning, until the spooler settles it or its time is over.
TEST_P(PrintJobWatcherUncanceledTest, TheCancelIsTriedAgainUntilTheSpoolerTakesIt)
{
    const UncanceledCase& c = GetParam();
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), FakeSpooler::kStopped);
    spooler.setCancelTaken(CancelTaken::NeverCarriedOut);
    hostos::print::HandedOverJob job = spooler.handOver(7, QStringLiteral("Kitchen"));
    if (c.fromHandOver) {
        job.jobId = 0;
        job.undelivered = JobState::Uncanceled;
    }
    watcher.addJob(job, reports.callback());
    drive(
        watcher, [&] { return reports.count() == 1; }, 60000ms);
    ASSERT_EQ(reports.count(), 1u);
    EXPECT_FALSE(reports.all()[0].printed);
    EXPECT_EQ(watcher.uncanceledJobCount(), 1u);
    const std::chrono::milliseconds answeredAt = clock.now();
    const size_t cancelsAtTheAnswer = spooler.canceled().size();

    spooler.setCancelTaken(c.later);
    driveUntil(watcher, answeredAt + PrintJobWatcher::kUncanceledRetry - 1ms);
    EXPECT_EQ(spooler.canceled().size(), cancelsAtTheAnswer) << "tried again too soon";
    const size_t cancelsBefore = spooler.canceled().size();
    driveUntil(watcher, answeredAt + 2 * PrintJobWatcher::kUncanceledRetry - 1ms);
    EXPECT_EQ(spooler.canceled().size(), cancelsBefore + 1);
    EXPECT_EQ(watcher.uncanceledJobCount(), c.keptAfterARetry);
    driveUntil(
        watcher, answeredAt + PrintJobWatcher::kUncanceledTime + 2 * PrintJobWatcher::kUncanceledRetry);

    EXPECT_EQ(watcher.uncanceledJobCount(), 0u);
    EXPECT_EQ(reports.count(), 1u);
    EXPECT_EQ(warnings.all().size(), c.fromHandOver ? 0 : 1) << warnings.all().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cancels, PrintJobWatcherUncanceledTest,
    ::testing::Values(UncanceledCase { "WatcherTimeOutThenCanceled", false, CancelTaken::Cancels, 0 },
        UncanceledCase { "HandOverThenCanceled", true, CancelTaken::Cancels, 0 },
        UncanceledCase { "HandOverThenCompletedFirst", true, CancelTaken::CompletedFirst, 0 },
        UncanceledCase { "NeverTakenGivenUpAfterItsTime", false, CancelTaken::NeverCarriedOut, 1 }),
    caseName<UncanceledCase>);

// A release whose answer never came may still be carried out (a spooler that hung goes on): from the
// moment it is asked the job may print, so its printer's stop cancels it and its answer waits for the
// cancel, or comes with the warning that it may print.
TEST_F(PrintJobWatcherTest, AReleaseWithoutAnAnswerMayStillBeCarriedOut)
{
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), FakeSpooler::kStopped);
    spooler.hangFromNextRelease();
    add(watcher, 7);
    drive(
        watcher, [&] { return reports.count() == 1; }, 60000ms);

    ASSERT_EQ(reports.count(), 1u);
    EXPECT_FALSE(reports.of(7).printed);
    EXPECT_GE(reports.of(7).at, 1000ms + kTimeout + kCancelTimeout) << "answered while it might print";
    EXPECT_EQ(mayPrintWarnings(warnings.all()), 1) << warnings.all().join('\n').toStdString();
}

// A job that another program released may print as well: it is canceled before it is answered, like the
// jobs the watcher released, however far back in line it stands.
TEST_F(PrintJobWatcherTest, AJobAnotherProgramReleasedMayPrint)
{
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), FakeSpooler::kStopped);
    for (const int jobId : { 1, 2, 3 })
        add(watcher, jobId);
    watcher.runPass();
    ASSERT_EQ(spooler.released(), (std::vector<int> { 1, 2 }));
    spooler.setState(3, JobState::Waiting);
    driveUntil(watcher, 2000ms);
    spooler.setHanging(true);
    drive(
        watcher, [&] { return reports.count() == 3; }, 60000ms);

    ASSERT_EQ(reports.count(), 3u);
    EXPECT_GE(reports.of(3).at, 1000ms + kTimeout + kCancelTimeout) << "answered while it might print";
    EXPECT_EQ(mayPrintWarnings(warnings.all()), 3) << warnings.all().join('\n').toStdString();
}

// A stopped printer's receipt that may print is canceled with the time its answer has: a spooler that
// answers slowly still confirms the cancel, and the answer needs no warning.
TEST_F(PrintJobWatcherTest, ACancelIsGivenTheTimeUntilItsAnswerIsDue)
{
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), FakeSpooler::kStopped);
    spooler.setLatency(300ms);
    add(watcher, 7);
    drive(
        watcher, [&] { return reports.count() == 1; }, 60000ms);

    ASSERT_EQ(reports.count(), 1u);
    EXPECT_FALSE(reports.of(7).printed);
    EXPECT_LT(reports.of(7).at, 1000ms + kTimeout + 2000ms);
    EXPECT_EQ(spooler.stateOf(7), JobState::Failed);
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

// A job answered not printed that may still print holds its queue back: nothing behind it is released
// until its cancel is confirmed, so that no receipt starts after a stopped one's false.
TEST_F(PrintJobWatcherTest, AnAnsweredJobThatMayPrintHoldsBackItsQueue)
{
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), FakeSpooler::kStopped);
    spooler.setCancelTaken(CancelTaken::NeverCarriedOut);
    add(watcher, 1);
    drive(
        watcher, [&] { return reports.count() == 1; }, 60000ms);
    ASSERT_EQ(reports.count(), 1u);

    add(watcher, 2);
    driveUntil(watcher, clock.now() + 5000ms);
    EXPECT_EQ(spooler.released(), std::vector<int> { 1 }) << "released while the one before may print";

    spooler.setCancelTaken(CancelTaken::Cancels);
    driveUntil(watcher, clock.now() + 2 * PrintJobWatcher::kUncanceledRetry);
    EXPECT_EQ(spooler.released(), (std::vector<int> { 1, 2 }));
}

// A job answered not printed while it was held, whose cancel the spooler does not take, may print once
// another program releases it: from then on it holds its queue back like any job that may print, and
// nothing behind it is released.
TEST_F(PrintJobWatcherTest, AnAnsweredHeldJobThatAnotherProgramReleasesHoldsBackItsQueue)
{
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), FakeSpooler::kStopped);
    spooler.setCancelTaken(CancelTaken::NeverCarriedOut);
    hostos::print::HandedOverJob undelivered = spooler.handOver(1, QStringLiteral("Kitchen"));
    undelivered.jobId = 0;
    undelivered.undelivered = JobState::Uncanceled;
    watcher.addJob(undelivered, reports.callback());
    watcher.runPass();
    ASSERT_EQ(reports.count(), 1u);

    spooler.setState(1, JobState::Waiting);
    driveUntil(watcher, clock.now() + 2 * PrintJobWatcher::kUncanceledRetry);
    add(watcher, 2);
    driveUntil(watcher, clock.now() + 5000ms);
    EXPECT_TRUE(spooler.released().empty()) << "released while the one before may print";
}

// Only the job whose turn it is restarts the time of the line when it leaves: the confirmed cancel of a
// failed hand-over, out of line, leaves the time of the receipt in print as it was.
TEST_F(PrintJobWatcherTest, AJobOutOfLineThatSettlesLeavesTheTimeOfTheOneInPrint)
{
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), FakeSpooler::kStopped);
    spooler.setCancelTaken(CancelTaken::NeverCarriedOut);
    add(watcher, 1);
    hostos::print::HandedOverJob undelivered = spooler.handOver(2, QStringLiteral("Kitchen"));
    undelivered.jobId = 0;
    undelivered.undelivered = JobState::Uncanceled;
    watcher.addJob(undelivered, reports.callback());
    driveUntil(watcher, 6000ms);
    ASSERT_EQ(watcher.uncanceledJobCount(), 1u);
    spooler.setCancelTaken(CancelTaken::Cancels);
    driveUntil(watcher, 6000ms + 2 * PrintJobWatcher::kUncanceledRetry);
    ASSERT_EQ(watcher.uncanceledJobCount(), 0u) << "the failed hand-over's cancel was not confirmed";
    drive(
        watcher, [&] { return reports.count() == 2; }, 60000ms);

    ASSERT_EQ(reports.count(), 2u);
    EXPECT_FALSE(reports.of(1).printed);
    EXPECT_LE(reports.of(1).at, 1000ms + kTimeout + kPoll);
}

// An event that cannot come in a job's phase changes nothing, and says so where it comes.
TEST_F(PrintJobWatcherTest, AnEventThatCannotComeIsLoggedAndChangesNothing)
{
    const WarningLines warnings;
    hostos::print::WatchedQueue queue;
    hostos::print::WatchedJob held;
    held.handOver = spooler.handOver(7, QStringLiteral("Kitchen"));
    queue.add(held);
    std::vector<hostos::print::JobReport> told;
    queue.apply(queue.jobs().front(), hostos::print::JobEvent::CancelTimeOut, 2000ms, told);

    EXPECT_TRUE(told.empty());
    EXPECT_EQ(queue.jobs().front().phase, hostos::print::JobPhase::Held);
    EXPECT_FALSE(queue.jobs().front().settled);
    EXPECT_EQ(warnings.all(),
        QStringList { QStringLiteral(
            "print job 7 on Kitchen: the event \"cancel time-out\" cannot come while it is held; it changes "
            "nothing") });
}

// The warning that a receipt answered not printed may print goes to the standard error and to the sink
// a program with a log of its own set.
TEST_F(PrintJobWatcherTest, TheMayPrintWarningReachesTheWarningSink)
{
    QStringList sunk;
    std::mutex sunkMutex;
    hostos::print::setPrintWarningSink([&](const QString& warning) {
        std::lock_guard<std::mutex> lock(sunkMutex);
        sunk.append(warning);
    });
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), FakeSpooler::kStopped);
    spooler.setCancelTaken(CancelTaken::NeverCarriedOut);
    add(watcher, 7);
    drive(
        watcher, [&] { return reports.count() == 1; }, 60000ms);
    hostos::print::setPrintWarningSink(nullptr);

    ASSERT_EQ(reports.count(), 1u);
    EXPECT_EQ(mayPrintWarnings(warnings.all()), 1) << warnings.all().join('\n').toStdString();
    std::lock_guard<std::mutex> lock(sunkMutex);
    EXPECT_EQ(mayPrintWarnings(sunk), 1) << sunk.join('\n').toStdString();
}

// Receipts behind one in print when the spooler hangs: the held one is answered not printed at the
// time-out at once, as it cannot print; the one released behind it and the one in print each wait for the
// cancel time-out and are answered with a warning. When the spooler answers again every one is canceled.
TEST_F(PrintJobWatcherTest, ReceiptsBehindAStoppedPrinterWhileTheSpoolerHangs)
{
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), FakeSpooler::kStopped);
    for (const int jobId : { 1, 2, 3 })
        add(watcher, jobId);
    watcher.runPass();
    ASSERT_EQ(spooler.released(), (std::vector<int> { 1, 2 }));
    spooler.setHanging(true);

    drive(
        watcher, [&] { return reports.count() == 3; }, 60000ms);
    ASSERT_EQ(reports.count(), 3u);
    EXPECT_LE(reports.of(3).at, 1000ms + kTimeout + kPoll);
    EXPECT_GE(reports.of(2).at, 1000ms + kTimeout + kCancelTimeout);
    EXPECT_GE(reports.of(1).at, 1000ms + kTimeout + kCancelTimeout);
    for (const Report& report : reports.all())
        EXPECT_FALSE(report.printed);
    EXPECT_EQ(mayPrintWarnings(warnings.all()), 2) << warnings.all().join('\n').toStdString();

    spooler.setHanging(false);
    drive(
        watcher, [&] { return watcher.uncanceledJobCount() == 0; }, 120000ms);
    for (const int jobId : { 1, 2, 3 })
        EXPECT_EQ(spooler.stateOf(jobId), JobState::Failed) << jobId;
    EXPECT_TRUE(spooler.prints(QStringLiteral("Kitchen")).size() <= 1u);
}

// A spooler that hangs, each request coming back well past its deadline as libcups's do: no answer is held
// much past its time, a held job at its time-out, a released one after its cancel time-out too. Also one
// handed over while three answered jobs wait for their cancels: a pass tries one of them, each request
// within the uncanceled retry, before it looks at the new job again.
TEST_F(PrintJobWatcherTest, AHangingSpoolerHoldsNoAnswerPastItsTime)
{
    constexpr std::chrono::milliseconds kOvershoot = 700ms;
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    spooler.setPrintTime(QStringLiteral("Kitchen"), FakeSpooler::kStopped);
    for (const int jobId : { 11, 12, 13 }) {
        hostos::print::HandedOverJob undelivered = spooler.handOver(jobId, QStringLiteral("Bar"));
        undelivered.jobId = 0;
        undelivered.undelivered = JobState::Uncanceled;
        watcher.addJob(undelivered, reports.callback());
    }
    spooler.setCancelTaken(CancelTaken::NeverCarriedOut);
    add(watcher, 1);
    driveUntil(watcher, 1100ms);
    ASSERT_EQ(spooler.released(), std::vector<int> { 1 });
    ASSERT_EQ(watcher.uncanceledJobCount(), 3u);
    spooler.setHanging(true);
    spooler.setOvershoot(kOvershoot);
    clock.set(3000ms);
    add(watcher, 2, QStringLiteral("Bar"));
    std::chrono::milliseconds lateAddedAt { 0 };
    spooler.onCancel([&] {
        if (lateAddedAt.count() == 0 && clock.now() > 3000ms + PrintJobWatcher::kUncanceledRetry) {
            lateAddedAt = clock.now();
            add(watcher, 3, QStringLiteral("Bar"));
        }
    });

    drive(
        watcher, [&] { return reports.count() == 6; }, 1000ms + PrintJobWatcher::kUncanceledTime);

    ASSERT_EQ(reports.count(), 6u);
    ASSERT_GT(lateAddedAt.count(), 0);
    // The due time, a request that came back late, a poll, and one cancel try (two requests) that may come
    // before the last look; trying three would take longer.
    const std::chrono::milliseconds slack
        = kOvershoot + kPoll + 2 * (PrintJobWatcher::kUncanceledRetry + kOvershoot);
    EXPECT_LE(reports.of(1).at, 1000ms + kTimeout + kCancelTimeout + slack);
    EXPECT_LE(reports.of(2).at, 3000ms + kTimeout + slack);
    EXPECT_LE(reports.of(3).at, lateAddedAt + kTimeout + slack);
    EXPECT_EQ(mayPrintWarnings(warnings.all()), 1) << warnings.all().join('\n').toStdString();
}

// Cancels of answered jobs take turns with the looks: a pass tries one of them, so that a spooler that
// answers slowly, with many answered jobs to cancel again, still has another queue's receipts answered
// as they print.
TEST_F(PrintJobWatcherTest, CancelsOfAnsweredJobsTakeTurnsWithTheLooks)
{
    PrintJobWatcher watcher(spooler, clock);
    constexpr std::chrono::milliseconds kLatency = 150ms;
    spooler.setLatency(kLatency);
    spooler.setCancelTaken(CancelTaken::NeverCarriedOut);
    spooler.setPrintTime(QStringLiteral("Bar"), FakeSpooler::kStopped);
    for (int jobId = 101; jobId <= 110; ++jobId)
        add(watcher, jobId, QStringLiteral("Bar"));
    drive(
        watcher, [&] { return reports.count() == 10; }, 60000ms);
    ASSERT_EQ(reports.count(), 10u);
    ASSERT_EQ(watcher.uncanceledJobCount(), 10u);

    spooler.setPrintTime(QStringLiteral("Kitchen"), 1000ms);
    for (int jobId = 1; jobId <= 10; ++jobId)
        add(watcher, jobId);
    drive(
        watcher, [&] { return reports.count() == 20; }, clock.now() + 60000ms);

    ASSERT_EQ(reports.count(), 20u);
    for (const FakeSpooler::Print& print : spooler.prints(QStringLiteral("Kitchen"))) {
        const Report heard = reports.of(print.jobId);
        EXPECT_TRUE(heard.printed) << print.jobId;
        // Seen at the next look: after a poll, one cancel try (two questions) and the look's own three.
        EXPECT_LE(heard.at, print.ended + kPoll + 6 * kLatency) << print.jobId;
    }
}

TEST_F(PrintJobWatcherTest, NeverStartedJobsAreAnsweredAtOnceWithoutAQuestion)
{
    PrintJobWatcher watcher(spooler, clock);
    watcher.addJob(0, QStringLiteral("A"), reports.callback());
    watcher.addJob(-1, QStringLiteral("B"), reports.callback());

    EXPECT_TRUE(watcher.runPass());
    EXPECT_EQ(reports.count(), 2u);
    EXPECT_EQ(spooler.requestCount(), 0);
    EXPECT_FALSE(reports.all()[0].printed);
    EXPECT_FALSE(reports.all()[1].printed);
}

TEST_F(PrintJobWatcherTest, ConsecutiveAnswersComeWithoutWaitingForThePoll)
{
    PrintJobWatcher watcher(spooler, clock, kNeverPoll);
    add(watcher, 1);
    add(watcher, 2);
    add(watcher, 3);
    spooler.setState(2, JobState::Printed);
    spooler.setState(3, JobState::Failed);
    watcher.start();

    ASSERT_TRUE(reports.waitFor(2));
    watcher.stop();
    const std::vector<Report> all = reports.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].jobId, 2);
    EXPECT_TRUE(all[0].printed);
    EXPECT_EQ(all[1].jobId, 3);
    EXPECT_FALSE(all[1].printed);
    EXPECT_EQ(watcher.pendingJobCount(), 1u);
}

TEST_F(PrintJobWatcherTest, StopEndsTheWaitAndDropsPendingJobs)
{
    PrintJobWatcher watcher(spooler, clock, kNeverPoll);
    add(watcher, 1);
    watcher.start();
    watcher.stop();

    EXPECT_TRUE(reports.all().empty());
    EXPECT_TRUE(spooler.canceled().empty());
}

TEST_F(PrintJobWatcherTest, CallbackMayHandOverAnotherJob)
{
    PrintJobWatcher watcher(spooler, clock, kNeverPoll);
    const PrintJobWatcher::Callback second = reports.callback();
    watcher.addJob(
        spooler.handOver(1, QStringLiteral("A")), [&](int jobId, const QString& printer, bool printed) {
            const hostos::print::HandedOverJob next = spooler.handOver(2, printer);
            spooler.setState(2, JobState::Printed);
            watcher.addJob(next, second);
            second(jobId, printer, printed);
        });
    spooler.setState(1, JobState::Printed);
    watcher.start();

    ASSERT_TRUE(reports.waitFor(2));
    watcher.stop();
    EXPECT_EQ(reports.all()[1].jobId, 2);
}

} // namespace
