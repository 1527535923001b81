#include "platform/cups_spooler.h"
#include "platform/tcp_send_queue.h"
#include "print/print_job_watcher.h"
#include "support/held_bytes.h"
#include "support/own_cups_server.h"
#include "support/print_outcomes.h"
#include "support/system_time_clock.h"
#include "support/warning_lines.h"
#include "testsupport/cups_test.h"
#include "testsupport/hang_bound.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/raw_print_queue.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using hostos::print::HandedOverJob;
using hostos::print::PrintJobWatcher;
using testsupport::LoopbackPrinter;
using testsupport::RawPrintQueue;
using namespace std::chrono_literals;

namespace {

constexpr auto kGuard = testsupport::kHangBound;

// The spooler of the test's CUPS, telling whether it found a job released and unfinished.
class SpoolerThatTells : public hostos::platform::CupsSpooler
{
public:
    std::optional<QMap<int, hostos::print::JobState>> unfinishedJobs(
        const QString& printerName, hostos::print::RequestDeadline endBy) override
    {
        const std::optional<QMap<int, hostos::print::JobState>> jobs
            = CupsSpooler::unfinishedJobs(printerName, endBy);
        if (jobs && jobs->values().contains(hostos::print::JobState::Waiting))
            foundInPrint_ = true;
        return jobs;
    }
    bool foundInPrint() const { return foundInPrint_; }

private:
    std::atomic<bool> foundInPrint_ { false };
};

// The watcher's bounds made short: a job is answered 3 s after its hand-over, 4 s when it was released
// and its cancel is not confirmed.
const PrintJobWatcher::Timing kShortTiming { 5ms, 100ms, 3000ms, 1000ms };

// Receipts in print through a job watcher, as the agent prints, on a CUPS server of the test's own, to a
// network printer that stopped reading (paper out), the first receipt with more than the printer takes
// in: the rest waits in this host's network stack. Then the server is stopped where it stands, a CUPS
// that hangs: every request to it is taken by the system and never answered.
class FrozenCupsTest : public testsupport::CupsTest
{
protected:
    void SetUp() override
    {
        CupsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(cups.isRunning()) << cups.error().toStdString();
        ASSERT_TRUE(printer.isListening());
        queue = std::make_unique<RawPrintQueue>(QString::fromLatin1(printer.deviceUri()));
        ASSERT_TRUE(queue->isReady()) << queue->error().toStdString();
    }

    void TearDown() override
    {
        watcher.stop();
        cups.wake();
        queue.reset();
    }

    // Hands a receipt over and gives it to the watcher; its job.
    HandedOverJob print(const QByteArray& receipt)
    {
        const HandedOverJob job = spooler.submitRawJob(
            queue->name(), QStringLiteral("青禾桌"), receipt.constData(), receipt.size());
        watcher.addJob(job, outcomes->callback(outcomes));
        return job;
    }

    // The first receipt in print until the host holds bytes for the printer, then watched: released here
    // as the watcher would, so that a busy machine's slow start of the job does not eat up the watcher's
    // short time-out.
    ::testing::AssertionResult firstReceiptStuckInPrint()
    {
        const QByteArray receipt = escPosReceipt().repeated(16384);
        first = spooler.submitRawJob(
            queue->name(), QStringLiteral("青禾桌"), receipt.constData(), receipt.size());
        if (first.jobId <= 0 || !spooler.releaseJob(queue->name(), first.jobId, hostos::print::kNoDeadline))
            return ::testing::AssertionFailure() << "the hand-over failed";
        const ::testing::AssertionResult inPrint = hostHoldsBytesFor(printer, first.jobId);
        if (!inPrint)
            return inPrint;
        watcher.addJob(first, outcomes->callback(outcomes));
        watcher.start();
        const auto guard = std::chrono::steady_clock::now() + kGuard;
        while (!spooler.foundInPrint()) {
            if (std::chrono::steady_clock::now() > guard)
                return ::testing::AssertionFailure()
                    << "the watcher never looked at the job: " << cupsJobReport(first.jobId) << "; "
                    << printerReport(printer);
            std::this_thread::sleep_for(10ms);
        }
        return ::testing::AssertionSuccess();
    }

    // Whether the watcher released the job (CUPS shows it pending) within the guard.
    bool releasedByTheWatcher(int jobId)
    {
        hostos::platform::CupsSpooler asker;
        const auto guard = std::chrono::steady_clock::now() + kGuard;
        while (std::chrono::steady_clock::now() < guard) {
            if (asker.queryJobState(jobId) == IPP_JSTATE_PENDING)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // CUPS's state of the job once it ended it; 0 when it did not within the guard.
    int endedJobState(int jobId)
    {
        hostos::platform::CupsSpooler asker;
        const auto guard = std::chrono::steady_clock::now() + kGuard;
        while (std::chrono::steady_clock::now() < guard) {
            const int state = asker.queryJobState(jobId);
            if (state >= IPP_JSTATE_CANCELED)
                return state;
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }

    // The warning line that starts with `start`; empty when none does.
    QString warningWith(const QString& start) const
    {
        for (const QString& line : warnings.all()) {
            if (line.startsWith(start))
                return line;
        }
        return QString();
    }

    OwnCupsServer ownCups;
    testsupport::PrivateCupsServer& cups = ownCups.daemon();
    LoopbackPrinter printer { LoopbackPrinter::Mode::AcceptWithoutReading };
    std::unique_ptr<RawPrintQueue> queue;
    const WarningLines warnings;
    std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
    SpoolerThatTells spooler;
    SystemTimeClock clock;
    PrintJobWatcher watcher { spooler, clock, kShortTiming };
    HandedOverJob first;
};

// The page hears "not printed" at the watcher's time-out and cancel time-out, while CUPS still hangs,
// with a warning that the job may print until its cancel gets through, and the warning of the bytes this
// host holds for the printer: neither waits for CUPS. Its requests end by the answer's time: with
// libcups's own waits (a second for "100 Continue", and a second or so before it looks at a bound) some
// 6 s after the freeze at most, bounded here at a few times that, yet well under libcups's 30 s wait to
// reconnect a connection whose request timed out and its 60 s default.
TEST_F(FrozenCupsTest, TheAnswerComesWhileCupsIsStopped)
{
    ASSERT_TRUE(firstReceiptStuckInPrint());
    const std::string beforeTheFreeze = cupsJobReport(first.jobId);
    ASSERT_TRUE(cups.freeze());
    const auto frozen = std::chrono::steady_clock::now();

    ASSERT_TRUE(outcomes->waitForFirst()) << "no answer while CUPS was stopped; before it stopped, "
                                          << beforeTheFreeze << "; " << printerReport(printer);
    const auto took = std::chrono::steady_clock::now() - frozen;
    EXPECT_LT(took, 15s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_FALSE(outcomes->all()[0].printed);
    EXPECT_TRUE(cups.isFrozen());

    const QString job = QStringLiteral("print job %1 on %2 ").arg(first.jobId).arg(queue->name());
    const QString uncanceled = warningWith(job + QStringLiteral("could not be canceled yet"));
    EXPECT_TRUE(uncanceled.contains(QStringLiteral("may print until then")))
        << warnings.all().join('\n').toStdString();
    const QString heldBytes = warningWith(job + QStringLiteral("is answered not printed"));
    EXPECT_TRUE(heldBytes.contains(QStringLiteral("127.0.0.1 port %1").arg(printer.port())))
        << warnings.all().join('\n').toStdString();
}

// Woken while the printer still does not read, CUPS gets the cancel of the job the page heard "not
// printed" before it can complete it: the watcher tried it again until CUPS answered.
TEST_F(FrozenCupsTest, AWokenCupsCancelsTheJobAnsweredNotPrinted)
{
    ASSERT_TRUE(firstReceiptStuckInPrint());
    ASSERT_TRUE(cups.freeze());
    ASSERT_TRUE(outcomes->waitForFirst());
    ASSERT_TRUE(cups.wake());

    EXPECT_EQ(endedJobState(first.jobId), IPP_JSTATE_CANCELED);
}

// Two more receipts queued behind the one in print when CUPS stops, the second released already so that
// CUPS would start it the moment the first ends: all three are answered "not printed" while it hangs, the
// third at once and without a warning, as it is held and cannot print, the first two with the warning
// that they may print. When CUPS and then the printer go on, the cancels come first: only the first
// receipt's connection reaches the printer (with the bytes the host held for it, as its warning said).
TEST_F(FrozenCupsTest, ReceiptsQueuedBehindNeverPrintWhenCupsWakes)
{
    ASSERT_TRUE(firstReceiptStuckInPrint());
    const HandedOverJob second = print(escPosReceipt());
    const HandedOverJob third = print(escPosReceipt());
    ASSERT_GT(second.jobId, 0);
    ASSERT_GT(third.jobId, 0);
    ASSERT_TRUE(releasedByTheWatcher(second.jobId));
    ASSERT_TRUE(cups.freeze());

    ASSERT_TRUE(outcomes->waitFor(3)) << "no answers while CUPS was stopped";
    for (const Outcomes::Report& report : outcomes->all())
        EXPECT_FALSE(report.printed) << report.jobId;
    EXPECT_EQ(outcomes->all()[0].jobId, third.jobId) << "the held receipt waited for the others";
    EXPECT_TRUE(cups.isFrozen());
    int mayPrintWarnings = 0;
    for (const QString& line : warnings.all())
        mayPrintWarnings += line.contains(QStringLiteral("may print until then")) ? 1 : 0;
    EXPECT_EQ(mayPrintWarnings, 2) << warnings.all().join('\n').toStdString();

    ASSERT_TRUE(cups.wake());
    EXPECT_EQ(endedJobState(first.jobId), IPP_JSTATE_CANCELED);
    EXPECT_EQ(endedJobState(second.jobId), IPP_JSTATE_CANCELED);
    EXPECT_EQ(endedJobState(third.jobId), IPP_JSTATE_CANCELED);
    printer.resume();
    QByteArray held;
    ASSERT_TRUE(printer.waitForDocument(held, kGuard));
    EXPECT_TRUE(escPosReceipt().repeated(16384).startsWith(held));
    EXPECT_EQ(printer.connectionCount(), 1);
}

} // namespace
