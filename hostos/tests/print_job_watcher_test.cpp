#include "print/print_job_watcher.h"
#include "support/warning_lines.h"

#include <gtest/gtest.h>

#include <QMap>

#include <atomic>
#include <condition_variable>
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

class FakeSpooler : public hostos::print::SpoolerIF
{
public:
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
    JobState jobState(const QString&, int jobId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queried_.push_back(jobId);
        return states_.value(jobId, JobState::Waiting);
    }
    bool cancelJob(const QString&, int jobId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        canceled_.push_back(jobId);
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
    void endRequestsWithin(std::chrono::milliseconds timeLeft) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bounds_.push_back(timeLeft);
    }
    std::vector<std::chrono::milliseconds> bounds() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bounds_;
    }

private:
    mutable std::mutex mutex_;
    QMap<int, JobState> states_;
    CancelTaken cancelTaken_ = CancelTaken::Cancels;
    std::vector<int> canceled_;
    std::vector<int> queried_;
    std::vector<std::chrono::milliseconds> bounds_;
};

class FakeClock : public hostos::print::SteadyClockIF
{
public:
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(now_.load()); }
    void set(std::chrono::milliseconds time) { now_ = time.count(); }

private:
    std::atomic<long long> now_ { 1000 };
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
    FakeSpooler spooler;
    FakeClock clock;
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
    spooler.setState(c.jobId, c.state);
    clock.set(1000ms);
    watcher.addJob(c.jobId, QStringLiteral("Kitchen"), reports.callback());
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
    ::testing::Values(OutcomeCase { "Completed", 7, JobState::Printed, 0ms, true, true, false },
        OutcomeCase { "CanceledOrUnknown", 7, JobState::Failed, 0ms, true, false, false },
        OutcomeCase { "NeverCreated", 0, JobState::Printed, 0ms, true, false, false },
        OutcomeCase { "QueueMissing", -1, JobState::Printed, 0ms, true, false, false },
        OutcomeCase { "PendingBeforeTimeOut", 7, JobState::Waiting, 5000ms, false, false, false },
        OutcomeCase { "PendingAtTimeOut", 7, JobState::Waiting, 20000ms, false, false, false },
        OutcomeCase { "PendingAfterTimeOut", 7, JobState::Waiting, 20001ms, true, false, true },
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

// No request outlasts the moment the oldest unanswered job is due to be answered, and none is bounded
// once the pass is over.
TEST_F(PrintJobWatcherTest, RequestsEndByTheEarliestAnswerDue)
{
    PrintJobWatcher watcher(spooler, clock);
    clock.set(1000ms);
    watcher.addJob(1, QStringLiteral("A"), reports.callback());
    clock.set(3000ms);
    watcher.addJob(2, QStringLiteral("A"), reports.callback());

    EXPECT_FALSE(watcher.reportNextJob());

    const std::vector<std::chrono::milliseconds> bounds = spooler.bounds();
    ASSERT_EQ(bounds.size(), 3u);
    const std::chrono::milliseconds firstAnswerDue
        = 1000ms + PrintJobWatcher::kJobTimeout + PrintJobWatcher::kCancelTimeout - 3000ms;
    EXPECT_EQ(bounds[0], firstAnswerDue);
    EXPECT_EQ(bounds[1], firstAnswerDue);
    EXPECT_EQ(bounds[2], hostos::print::SpoolerIF::kUnbounded);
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
