#include "print/print_job_watcher.h"
#include "support/warning_lines.h"

#include <gtest/gtest.h>

#include <QMap>

#include <map>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

using hostos::print::JobState;
using hostos::print::PrintJobWatcher;
using namespace std::chrono_literals;

namespace {

// How the spooler takes a cancel: as CUPS does, or as a busy or restarting CUPS does.
enum class CancelTaken {
    Cancels, // the job is canceled
    RefusedOnce, // the first cancel is refused, the next one cancels
    NeverCarriedOut, // accepted, yet the job goes on
    CompletedFirst, // refused: the job completed just before
};

class FakeClock : public hostos::print::SteadyClockIF
{
public:
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(now_.load()); }
    void set(std::chrono::milliseconds time) { now_ = time.count(); }
    void advance(std::chrono::milliseconds by) { now_ += by.count(); }

private:
    std::atomic<long long> now_ { 1000 };
};

// A spooler whose jobs come held, as CUPS keeps the hand-over's jobs, until they are released. Hanging, it
// answers no request, each taking all the time its deadline gives it (on the fake clock), or the request
// time-out of a real spooler where it has none.
class FakeSpooler : public hostos::print::SpoolerIF
{
public:
    static constexpr std::chrono::milliseconds kOwnRequestBound { 5000 };

    explicit FakeSpooler(FakeClock& clock)
        : clock_(clock)
    {
    }

    void setState(int jobId, JobState state)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        states_[jobId] = state;
    }
    void setCancelTaken(CancelTaken taken)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelTaken_ = taken;
    }
    void setHanging(bool hanging) { hanging_ = hanging; }
    // Called at each cancel, outside the spooler's lock.
    void onCancel(std::function<void()> hook) { onCancel_ = std::move(hook); }

    JobState jobState(const QString&, int jobId, hostos::print::RequestDeadline endBy) override
    {
        if (hang(endBy))
            return JobState::Unknown;
        std::lock_guard<std::mutex> lock(mutex_);
        queried_.push_back(jobId);
        return states_.value(jobId, JobState::Held);
    }
    bool releaseJob(const QString&, int jobId, hostos::print::RequestDeadline endBy) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_.push_back(jobId);
        }
        if (hang(endBy))
            return false;
        std::lock_guard<std::mutex> lock(mutex_);
        if (states_.value(jobId, JobState::Held) == JobState::Held)
            states_[jobId] = JobState::Waiting;
        return true;
    }
    bool cancelJob(const QString&, int jobId, hostos::print::RequestDeadline endBy) override
    {
        if (onCancel_)
            onCancel_();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            canceled_.push_back(jobId);
        }
        if (hang(endBy))
            return false;
        std::lock_guard<std::mutex> lock(mutex_);
        switch (cancelTaken_) {
        case CancelTaken::Cancels:
            states_[jobId] = JobState::Failed;
            return true;
        case CancelTaken::RefusedOnce:
            cancelTaken_ = CancelTaken::Cancels;
            return false;
        case CancelTaken::NeverCarriedOut:
            return true;
        case CancelTaken::CompletedFirst:
            states_[jobId] = JobState::Printed;
            return false;
        }
        return false;
    }
    std::vector<int> canceled() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return canceled_;
    }
    std::vector<int> queried() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return queried_;
    }
    std::vector<int> released() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }

private:
    // True when hanging, after the request took its time.
    bool hang(hostos::print::RequestDeadline endBy)
    {
        if (!hanging_)
            return false;
        std::chrono::milliseconds took = kOwnRequestBound;
        if (endBy != hostos::print::kNoDeadline) {
            took = std::min(took,
                std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(endBy - std::chrono::steady_clock::now())));
        }
        clock_.advance(took);
        return true;
    }

    FakeClock& clock_;
    mutable std::mutex mutex_;
    QMap<int, JobState> states_;
    CancelTaken cancelTaken_ = CancelTaken::Cancels;
    std::atomic<bool> hanging_ { false };
    std::function<void()> onCancel_;
    std::vector<int> canceled_;
    std::vector<int> queried_;
    std::vector<int> released_;
};

struct Report
{
    int jobId;
    QString printerName;
    bool printed;
};

// Collects the callbacks of the watcher thread.
class Reports
{
public:
    PrintJobWatcher::Callback callback()
    {
        return [this](int jobId, const QString& printerName, bool printed) {
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back({ jobId, printerName, printed });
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

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

// Long enough that a test only passes when the watcher does not sleep where it must not.
const PrintJobWatcher::Timing kNeverPoll { std::chrono::hours(1), std::chrono::hours(1),
    PrintJobWatcher::kJobTimeout };

class PrintJobWatcherTest : public ::testing::Test
{
protected:
    FakeClock clock;
    FakeSpooler spooler { clock };
    Reports reports;
};

struct OutcomeCase
{
    const char* name;
    int jobId;
    JobState state;
    std::chrono::milliseconds elapsed;
    bool reported;
    bool printed;
    bool canceled;
};

void PrintTo(const OutcomeCase& c, std::ostream* out)
{
    *out << c.name;
}

class PrintJobWatcherOutcomeTest : public PrintJobWatcherTest,
                                   public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(PrintJobWatcherOutcomeTest, OnePassDecidesByStateThenTimeOut)
{
    const OutcomeCase& c = GetParam();
    PrintJobWatcher watcher(spooler, clock);
    clock.set(1000ms);
    watcher.addJob(c.jobId, QStringLiteral("Kitchen"), reports.callback());
    if (c.jobId > 0) {
        ASSERT_FALSE(watcher.reportNextJob()) << "the held job is released at its first look";
    }
    spooler.setState(c.jobId, c.state);
    clock.set(1000ms + c.elapsed);

    EXPECT_EQ(watcher.reportNextJob(), c.reported);

    const std::vector<Report> all = reports.all();
    ASSERT_EQ(all.size(), c.reported ? 1u : 0u);
    if (c.reported) {
        EXPECT_EQ(all[0].jobId, c.jobId);
        EXPECT_EQ(all[0].printerName, QStringLiteral("Kitchen"));
        EXPECT_EQ(all[0].printed, c.printed);
    }
    EXPECT_EQ(spooler.canceled(), c.canceled ? std::vector<int> { c.jobId } : std::vector<int> {});
    EXPECT_EQ(watcher.pendingJobCount(), c.reported ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Rules, PrintJobWatcherOutcomeTest,
    ::testing::Values(OutcomeCase { "Completed", 7, JobState::Printed, 5ms, true, true, false },
        OutcomeCase { "CanceledOrUnknown", 7, JobState::Failed, 5ms, true, false, false },
        OutcomeCase { "NeverCreated", 0, JobState::Printed, 0ms, true, false, false },
        OutcomeCase { "QueueMissing", -1, JobState::Printed, 0ms, true, false, false },
        OutcomeCase { "PendingBeforeTimeOut", 7, JobState::Waiting, 5000ms, false, false, false },
        OutcomeCase { "PendingAtTimeOut", 7, JobState::Waiting, 20000ms, false, false, false },
        OutcomeCase { "PendingAfterTimeOut", 7, JobState::Waiting, 20001ms, true, false, true },
        OutcomeCase { "NotAskedAfterTimeOut", 7, JobState::Unknown, 20001ms, true, false, true },
        OutcomeCase { "DoneBeatsTimeOut", 7, JobState::Printed, 25000ms, true, true, false }),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

struct CancelStep
{
    std::chrono::milliseconds elapsed; // since the job was added
    bool reported;
};

struct CancelCase
{
    const char* name;
    CancelTaken taken;
    std::vector<CancelStep> steps;
    bool printed;
    size_t cancels;
    bool warned;
};

void PrintTo(const CancelCase& c, std::ostream* out)
{
    *out << c.name;
}

class PrintJobWatcherCancelTest : public PrintJobWatcherTest, public ::testing::WithParamInterface<CancelCase>
{
};

// A job past its time-out is reported once the spooler confirms the cancel or its completion; a cancel
// never confirmed is tried at every poll until the cancel time-out, then reported not printed with a
// warning.
TEST_P(PrintJobWatcherCancelTest, ATimedOutJobIsReportedOnceItsCancelIsSettled)
{
    const CancelCase& c = GetParam();
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    spooler.setCancelTaken(c.taken);
    clock.set(1000ms);
    watcher.addJob(7, QStringLiteral("Kitchen"), reports.callback());
    ASSERT_FALSE(watcher.reportNextJob()) << "the held job is released at its first look";

    for (const CancelStep& step : c.steps) {
        SCOPED_TRACE(step.elapsed.count());
        clock.set(1000ms + step.elapsed);
        EXPECT_EQ(watcher.reportNextJob(), step.reported);
    }

    const std::vector<Report> all = reports.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].printed, c.printed);
    EXPECT_EQ(spooler.canceled(), std::vector<int>(c.cancels, 7));
    ASSERT_EQ(warnings.all().size(), c.warned ? 1 : 0) << warnings.all().join('\n').toStdString();
    if (c.warned) {
        EXPECT_EQ(warnings.all()[0],
            QStringLiteral("print job 7 on Kitchen could not be canceled yet: the agent cancels it as soon "
                           "as CUPS answers again, at the latest at its next start, and the receipt may "
                           "print until then"));
    }
}

constexpr std::chrono::milliseconds kPastTimeOut = PrintJobWatcher::kJobTimeout + 1ms;
constexpr std::chrono::milliseconds kCancelBound
    = PrintJobWatcher::kJobTimeout + PrintJobWatcher::kCancelTimeout;

INSTANTIATE_TEST_SUITE_P(Cancels, PrintJobWatcherCancelTest,
    ::testing::Values(
        CancelCase { "Canceled", CancelTaken::Cancels, { { kPastTimeOut, true } }, false, 1, false },
        CancelCase { "RefusedOnce", CancelTaken::RefusedOnce,
            { { kPastTimeOut, false }, { kPastTimeOut + PrintJobWatcher::kLongestPoll, true } }, false, 2,
            false },
        CancelCase { "CompletedBeforeTheCancel", CancelTaken::CompletedFirst, { { kPastTimeOut, true } },
            true, 1, false },
        CancelCase { "NeverCarriedOut", CancelTaken::NeverCarriedOut,
            { { kPastTimeOut, false }, { kCancelBound, false },
                { kCancelBound + PrintJobWatcher::kLongestPoll, true } },
            false, 3, true }),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

struct PollCase
{
    const char* name;
    std::chrono::milliseconds age; // when the job is asked about and found unfinished
    std::chrono::milliseconds nextAfter; // how much later it is asked again
};

void PrintTo(const PollCase& c, std::ostream* out)
{
    *out << c.name;
}

class PrintJobWatcherPollTest : public PrintJobWatcherTest, public ::testing::WithParamInterface<PollCase>
{
};

// A job is asked about at once, then again after a tenth of its age, within the shortest and the longest
// poll: the end of a receipt is seen a few milliseconds after CUPS finished it, the end of any job within
// the longest poll.
TEST_P(PrintJobWatcherPollTest, AnUnfinishedJobIsAskedAgainAfterATenthOfItsAge)
{
    const PollCase& c = GetParam();
    PrintJobWatcher watcher(spooler, clock);
    clock.set(1000ms);
    watcher.addJob(7, QStringLiteral("Kitchen"), reports.callback());
    clock.set(1000ms + c.age);
    EXPECT_FALSE(watcher.reportNextJob());
    ASSERT_EQ(spooler.queried().size(), 1u);

    clock.set(1000ms + c.age + c.nextAfter - 1ms);
    watcher.reportNextJob();
    EXPECT_EQ(spooler.queried().size(), 1u) << "asked again too soon";
    clock.set(1000ms + c.age + c.nextAfter);
    watcher.reportNextJob();
    EXPECT_EQ(spooler.queried().size(), 2u) << "not asked again in time";
}

INSTANTIATE_TEST_SUITE_P(Steps, PrintJobWatcherPollTest,
    ::testing::Values(PollCase { "JustAdded", 0ms, PrintJobWatcher::kShortestPoll },
        PollCase { "YoungerThanTenShortestPolls", 30ms, PrintJobWatcher::kShortestPoll },
        PollCase { "ATenthOfItsAge", 700ms, 70ms },
        PollCase { "NeverLaterThanTheLongestPoll", 15000ms, PrintJobWatcher::kLongestPoll }),
    [](const ::testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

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

class PrintJobWatcherUncanceledTest : public PrintJobWatcherTest,
                                      public ::testing::WithParamInterface<UncanceledCase>
{
};

// A job answered not printed whose cancel the spooler never confirmed is canceled again a second apart,
// without a second warning, until the spooler settles it or its time is over.
TEST_P(PrintJobWatcherUncanceledTest, TheCancelIsTriedAgainUntilTheSpoolerTakesIt)
{
    const UncanceledCase& c = GetParam();
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    spooler.setCancelTaken(CancelTaken::NeverCarriedOut);
    clock.set(1000ms);
    hostos::print::HandedOverJob job;
    job.jobId = c.fromHandOver ? 0 : 7;
    job.printerName = QStringLiteral("Kitchen");
    job.spoolerJobId = 7;
    job.undelivered = JobState::Uncanceled;
    watcher.addJob(job, reports.callback());
    std::chrono::milliseconds answeredAt = 1000ms;
    if (!c.fromHandOver) {
        ASSERT_FALSE(watcher.reportNextJob()) << "the held job is released at its first look";
        answeredAt += PrintJobWatcher::kJobTimeout + PrintJobWatcher::kCancelTimeout + 1ms;
        clock.set(answeredAt);
    }
    ASSERT_TRUE(watcher.reportNextJob());
    ASSERT_EQ(reports.all().size(), 1u);
    EXPECT_FALSE(reports.all()[0].printed);
    EXPECT_EQ(watcher.uncanceledJobCount(), 1u);
    const size_t cancelsAtTheAnswer = spooler.canceled().size();

    spooler.setCancelTaken(c.later);
    clock.set(answeredAt + PrintJobWatcher::kUncanceledRetry - 1ms);
    EXPECT_FALSE(watcher.reportNextJob());
    EXPECT_EQ(spooler.canceled().size(), cancelsAtTheAnswer) << "tried again too soon";
    clock.set(answeredAt + PrintJobWatcher::kUncanceledRetry);
    EXPECT_FALSE(watcher.reportNextJob());
    EXPECT_EQ(spooler.canceled().size(), cancelsAtTheAnswer + 1);
    EXPECT_EQ(watcher.uncanceledJobCount(), c.keptAfterARetry);
    clock.set(answeredAt + PrintJobWatcher::kUncanceledTime + 1ms);
    watcher.reportNextJob();

    EXPECT_EQ(watcher.uncanceledJobCount(), 0u);
    EXPECT_EQ(reports.all().size(), 1u);
    EXPECT_EQ(warnings.all().size(), c.fromHandOver ? 0 : 1) << warnings.all().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cancels, PrintJobWatcherUncanceledTest,
    ::testing::Values(UncanceledCase { "WatcherTimeOutThenCanceled", false, CancelTaken::Cancels, 0 },
        UncanceledCase { "HandOverThenCanceled", true, CancelTaken::Cancels, 0 },
        UncanceledCase { "HandOverThenCompletedFirst", true, CancelTaken::CompletedFirst, 0 },
        UncanceledCase { "NeverTakenGivenUpAfterItsTime", false, CancelTaken::NeverCarriedOut, 1 }),
    [](const ::testing::TestParamInfo<UncanceledCase>& info) { return std::string(info.param.name); });

// Jobs come held: each queue has one job released at a time, the oldest first, so that no job waits
// released in the spooler behind another one, where a spooler that hangs could start it after its answer.
TEST_F(PrintJobWatcherTest, EachQueueHasOneJobReleasedAtATime)
{
    PrintJobWatcher watcher(spooler, clock);
    watcher.addJob(1, QStringLiteral("A"), reports.callback());
    watcher.addJob(2, QStringLiteral("A"), reports.callback());
    watcher.addJob(3, QStringLiteral("B"), reports.callback());

    EXPECT_FALSE(watcher.reportNextJob());
    EXPECT_EQ(spooler.released(), (std::vector<int> { 1, 3 }));

    spooler.setState(1, JobState::Printed);
    clock.set(1000ms + PrintJobWatcher::kLongestPoll);
    EXPECT_TRUE(watcher.reportNextJob());
    EXPECT_FALSE(watcher.reportNextJob());
    EXPECT_EQ(spooler.released(), (std::vector<int> { 1, 3, 2 }));
}

struct ReleaseCase
{
    const char* name;
    std::chrono::milliseconds firstLook; // the job's age at its first look
    bool released;
};

void PrintTo(const ReleaseCase& c, std::ostream* out)
{
    *out << c.name;
}

class PrintJobWatcherReleaseTest : public PrintJobWatcherTest,
                                   public ::testing::WithParamInterface<ReleaseCase>
{
};

// A held job is released only while it can still print before its time-out; one never released is
// answered not printed at its time-out at once, without waiting for a cancel and without a warning, as it
// cannot print, and is canceled afterwards.
TEST_P(PrintJobWatcherReleaseTest, AJobIsReleasedOnlyWhileItCanPrintInTime)
{
    const ReleaseCase& c = GetParam();
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    clock.set(1000ms);
    watcher.addJob(7, QStringLiteral("Kitchen"), reports.callback());
    clock.set(1000ms + c.firstLook);
    EXPECT_FALSE(watcher.reportNextJob());
    EXPECT_EQ(spooler.released(), c.released ? std::vector<int> { 7 } : std::vector<int> {});
    if (c.released)
        return;

    spooler.setCancelTaken(CancelTaken::NeverCarriedOut);
    clock.set(1000ms + PrintJobWatcher::kJobTimeout + 1ms);
    EXPECT_TRUE(watcher.reportNextJob());
    ASSERT_EQ(reports.all().size(), 1u);
    EXPECT_FALSE(reports.all()[0].printed);
    EXPECT_TRUE(spooler.canceled().empty()) << "the answer waited for a cancel";
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
    clock.set(1000ms + PrintJobWatcher::kJobTimeout + 1ms + PrintJobWatcher::kUncanceledRetry);
    EXPECT_FALSE(watcher.reportNextJob());
    EXPECT_EQ(spooler.canceled(), std::vector<int> { 7 });
    EXPECT_TRUE(spooler.released().empty());
}

INSTANTIATE_TEST_SUITE_P(Ages, PrintJobWatcherReleaseTest,
    ::testing::Values(ReleaseCase { "JustHandedOver", 0ms, true },
        ReleaseCase { "JustBeforeTheReleaseTime", PrintJobWatcher::kReleaseTime - 1ms, true },
        ReleaseCase { "AtTheReleaseTime", PrintJobWatcher::kReleaseTime, false }),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

// Three receipts for a printer that stopped reading, the first in print: its cancel is not confirmed while
// the spooler hangs, and the two behind it, never released, are answered not printed at their time-outs
// without waiting for it. When the spooler answers again every one is canceled, and none was released.
TEST_F(PrintJobWatcherTest, JobsHeldBehindAStuckOneAreAnsweredAndNeverReleased)
{
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    for (const int jobId : { 1, 2, 3 })
        watcher.addJob(jobId, QStringLiteral("Kitchen"), reports.callback());
    EXPECT_FALSE(watcher.reportNextJob());
    ASSERT_EQ(spooler.released(), std::vector<int> { 1 });
    spooler.setHanging(true);

    clock.set(1000ms + PrintJobWatcher::kJobTimeout + 1ms);
    while (reports.all().size() < 3 && clock.now() < 1000ms + PrintJobWatcher::kUncanceledTime) {
        if (!watcher.reportNextJob())
            clock.advance(PrintJobWatcher::kLongestPoll);
    }
    const std::vector<Report> heard = reports.all();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].jobId, 2);
    EXPECT_EQ(heard[1].jobId, 3);
    EXPECT_EQ(heard[2].jobId, 1);
    for (const Report& report : heard)
        EXPECT_FALSE(report.printed);
    EXPECT_EQ(warnings.all().size(), 1) << "only the released job may print";

    spooler.setHanging(false);
    while (watcher.uncanceledJobCount() > 0 && clock.now() < 1000ms + PrintJobWatcher::kUncanceledTime) {
        if (!watcher.reportNextJob())
            clock.advance(PrintJobWatcher::kLongestPoll);
    }
    EXPECT_EQ(watcher.uncanceledJobCount(), 0u);
    EXPECT_EQ(spooler.released(), std::vector<int> { 1 });
}

// A spooler that hangs: no request outlasts the earliest answer due, so each job is answered not printed
// at its own time, a held one at its time-out, a released one after its cancel time-out too. Also one
// handed over while three answered jobs wait for their cancels: a pass tries one of them, each request
// within the uncanceled retry, before it looks at the new job again.
TEST_F(PrintJobWatcherTest, AHangingSpoolerHoldsNoAnswerPastItsTime)
{
    const WarningLines warnings;
    PrintJobWatcher watcher(spooler, clock);
    for (const int jobId : { 11, 12, 13 }) {
        hostos::print::HandedOverJob undelivered;
        undelivered.printerName = QStringLiteral("Bar");
        undelivered.spoolerJobId = jobId;
        undelivered.undelivered = JobState::Uncanceled;
        watcher.addJob(undelivered, reports.callback());
    }
    std::map<int, std::chrono::milliseconds> heardAt;
    const auto hear = [&](int jobId, const QString&, bool printed) {
        EXPECT_FALSE(printed);
        heardAt[jobId] = clock.now();
    };
    watcher.addJob(1, QStringLiteral("Kitchen"), hear);
    while (watcher.reportNextJob()) { }
    ASSERT_EQ(spooler.released(), std::vector<int> { 1 });
    ASSERT_EQ(watcher.uncanceledJobCount(), 3u);
    spooler.setHanging(true);
    clock.set(3000ms);
    watcher.addJob(2, QStringLiteral("Bar"), hear);
    std::chrono::milliseconds lateAddedAt { 0 };
    spooler.onCancel([&] {
        if (lateAddedAt.count() == 0 && clock.now() > 3000ms + PrintJobWatcher::kUncanceledRetry) {
            lateAddedAt = clock.now();
            watcher.addJob(3, QStringLiteral("Bar"), hear);
        }
    });

    while (heardAt.size() < 3 && clock.now() < 1000ms + PrintJobWatcher::kUncanceledTime) {
        if (!watcher.reportNextJob())
            clock.advance(PrintJobWatcher::kLongestPoll);
    }

    ASSERT_EQ(heardAt.size(), 3u);
    ASSERT_GT(lateAddedAt.count(), 0);
    // The due time, and a poll and one cancel try (two requests) that may come before the last look.
    const std::chrono::milliseconds slack
        = PrintJobWatcher::kLongestPoll + 2 * PrintJobWatcher::kUncanceledRetry;
    EXPECT_LE(heardAt[1].count(),
        (1000ms + PrintJobWatcher::kJobTimeout + PrintJobWatcher::kCancelTimeout + slack).count());
    EXPECT_LE(heardAt[2].count(), (3000ms + PrintJobWatcher::kJobTimeout + slack).count());
    EXPECT_LE(heardAt[3].count(), (lateAddedAt + PrintJobWatcher::kJobTimeout + slack).count());
    EXPECT_EQ(warnings.all().size(), 1) << warnings.all().join('\n').toStdString();
}

TEST_F(PrintJobWatcherTest, NeverStartedJobsAreNotAskedAbout)
{
    PrintJobWatcher watcher(spooler, clock);
    watcher.addJob(0, QStringLiteral("A"), reports.callback());
    watcher.addJob(-1, QStringLiteral("B"), reports.callback());

    EXPECT_TRUE(watcher.reportNextJob());
    EXPECT_TRUE(watcher.reportNextJob());
    EXPECT_TRUE(spooler.queried().empty());
}

TEST_F(PrintJobWatcherTest, ReportsEachJobOnceOldestFirst)
{
    PrintJobWatcher watcher(spooler, clock);
    spooler.setState(1, JobState::Printed);
    spooler.setState(2, JobState::Failed);
    watcher.addJob(1, QStringLiteral("A"), reports.callback());
    watcher.addJob(2, QStringLiteral("B"), reports.callback());

    EXPECT_TRUE(watcher.reportNextJob());
    EXPECT_TRUE(watcher.reportNextJob());
    EXPECT_FALSE(watcher.reportNextJob());

    const std::vector<Report> all = reports.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].jobId, 1);
    EXPECT_TRUE(all[0].printed);
    EXPECT_EQ(all[1].jobId, 2);
    EXPECT_FALSE(all[1].printed);
}

TEST_F(PrintJobWatcherTest, ConsecutiveReportsComeWithoutWaitingForThePoll)
{
    PrintJobWatcher watcher(spooler, clock, kNeverPoll);
    spooler.setState(2, JobState::Printed);
    spooler.setState(3, JobState::Printed);
    watcher.addJob(1, QStringLiteral("A"), reports.callback());
    watcher.addJob(2, QStringLiteral("A"), reports.callback());
    watcher.addJob(3, QStringLiteral("A"), reports.callback());
    watcher.start();

    ASSERT_TRUE(reports.waitFor(2));
    watcher.stop();
    const std::vector<Report> all = reports.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].jobId, 2);
    EXPECT_EQ(all[1].jobId, 3);
    EXPECT_EQ(watcher.pendingJobCount(), 1u);
}

TEST_F(PrintJobWatcherTest, StopEndsTheWaitAndDropsPendingJobs)
{
    PrintJobWatcher watcher(spooler, clock, kNeverPoll);
    watcher.addJob(1, QStringLiteral("A"), reports.callback());
    watcher.start();
    watcher.stop();

    EXPECT_TRUE(reports.all().empty());
    EXPECT_TRUE(spooler.canceled().empty());
}

TEST_F(PrintJobWatcherTest, CallbackMayHandOverAnotherJob)
{
    PrintJobWatcher watcher(spooler, clock, kNeverPoll);
    spooler.setState(1, JobState::Printed);
    spooler.setState(2, JobState::Printed);
    const PrintJobWatcher::Callback second = reports.callback();
    watcher.addJob(1, QStringLiteral("A"), [&](int jobId, const QString& printer, bool printed) {
        watcher.addJob(2, printer, second);
        second(jobId, printer, printed);
    });
    watcher.start();

    ASSERT_TRUE(reports.waitFor(2));
    watcher.stop();
    EXPECT_EQ(reports.all()[1].jobId, 2);
}

} // namespace
