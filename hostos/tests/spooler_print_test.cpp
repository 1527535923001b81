#include "hostos/print/print_servics.h"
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
#include "testsupport/stalling_cups_relay.h"

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <cups/ipp.h>

#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using hostos::print::Document;
using hostos::print::PrintJobWatcher;
using hostos::print::PrintServics;
using testsupport::LoopbackPrinter;
using testsupport::RawPrintQueue;
using testsupport::StallingCupsRelay;
using namespace std::chrono_literals;

namespace {

// Generous bounds that only stop a broken test from hanging; nothing here measures speed.
constexpr auto kGuard = testsupport::kHangBound;

using SpoolerPrintTest = testsupport::CupsTest;

// The receipt came out whole and alone, and its one answer says printed.
void expectPrintedOnce(LoopbackPrinter& printer, const QByteArray& receipt, Outcomes& outcomes)
{
    QByteArray arrived;
    ASSERT_TRUE(printer.waitForDocument(arrived, kGuard));
    EXPECT_EQ(arrived, receipt);
    ASSERT_TRUE(outcomes.waitForFirst());
    const std::vector<Outcomes::Report> reports = outcomes.all();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].printed);
    EXPECT_EQ(printer.documentCount(), 1);
}

TEST_F(SpoolerPrintTest, RawJobArrivesUnchangedAndIsReportedPrintedOnce)
{
    LoopbackPrinter printer;
    ASSERT_TRUE(printer.isListening());
    RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();
    const QByteArray receipt = escPosReceipt();
    auto outcomes = std::make_shared<Outcomes>();

    const int jobId = PrintServics::printBySystemPrinter(queue.name(), QStringLiteral("青禾桌"),
        Document(receipt.constData(), receipt.size()), outcomes->callback(outcomes));

    ASSERT_GT(jobId, 0);
    ASSERT_NO_FATAL_FAILURE(expectPrintedOnce(printer, receipt, *outcomes));
    const Outcomes::Report report = outcomes->all()[0];
    EXPECT_EQ(report.jobId, jobId);
    EXPECT_EQ(report.printerName, queue.name());
    EXPECT_TRUE(PrintServics::sysPrintDone(queue.name(), jobId));
}

TEST_F(SpoolerPrintTest, UnknownQueueIsReportedNotPrintedWithoutTheTimeOut)
{
    auto outcomes = std::make_shared<Outcomes>();
    const QString missing = RawPrintQueue::uniqueName();

    EXPECT_EQ(PrintServics::printBySystemPrinter(
                  missing, QStringLiteral("青禾桌"), Document("abc", 3), outcomes->callback(outcomes)),
        -1);

    ASSERT_TRUE(outcomes->waitForFirst());
    const std::vector<Outcomes::Report> reports = outcomes->all();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].jobId, -1);
    EXPECT_FALSE(reports[0].printed);
}

TEST_F(SpoolerPrintTest, QueueThatRefusesTheJobIsReportedNotPrinted)
{
    LoopbackPrinter printer;
    RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();
    ASSERT_TRUE(queue.rejectJobs()) << queue.error().toStdString();
    auto outcomes = std::make_shared<Outcomes>();

    EXPECT_EQ(PrintServics::printBySystemPrinter(
                  queue.name(), QStringLiteral("青禾桌"), Document("abc", 3), outcomes->callback(outcomes)),
        0);

    ASSERT_TRUE(outcomes->waitForFirst());
    const std::vector<Outcomes::Report> reports = outcomes->all();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].jobId, 0);
    EXPECT_FALSE(reports[0].printed);
    EXPECT_EQ(printer.documentCount(), 0);
}

TEST_F(SpoolerPrintTest, PrinterThatNeverFinishesIsCanceledAtTheTimeOut)
{
    LoopbackPrinter printer(LoopbackPrinter::Mode::KeepOpen);
    ASSERT_TRUE(printer.isListening());
    RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();
    hostos::platform::CupsSpooler spooler;
    SystemTimeClock clock;
    PrintJobWatcher watcher(spooler, clock, PrintJobWatcher::Timing { 5ms, 100ms, 2000ms });
    auto outcomes = std::make_shared<Outcomes>();

    const int jobId = spooler.submitRawJob(queue.name(), QStringLiteral("青禾桌"), "abc", 3).jobId;
    ASSERT_GT(jobId, 0);
    ASSERT_TRUE(spooler.releaseJob(queue.name(), jobId, hostos::print::kNoDeadline));
    // The job is in the printer's hands before the watcher starts its clock.
    QByteArray arrived;
    ASSERT_TRUE(printer.waitForDocument(arrived, kGuard));
    watcher.addJob(jobId, queue.name(), outcomes->callback(outcomes));
    watcher.start();

    ASSERT_TRUE(outcomes->waitForFirst());
    watcher.stop();
    const std::vector<Outcomes::Report> reports = outcomes->all();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].printed);
    EXPECT_EQ(spooler.queryJobState(jobId), IPP_JSTATE_CANCELED);
}

// The spooler of the tests' CUPS, with cancels that go as a busy or restarting server makes them go.
class UnreliableCancels : public hostos::platform::CupsSpooler
{
public:
    enum class Fault {
        RefusedOnce, // the first cancel is refused, the next ones reach CUPS
        NeverCarriedOut, // no cancel reaches CUPS
        JobCompletesFirst, // the printer finishes the job, CUPS completes it, then the cancel reaches CUPS
    };

    UnreliableCancels(Fault fault, LoopbackPrinter& printer)
        : fault_(fault)
        , printer_(printer)
    {
    }

    bool cancelJob(const QString& printerName, int jobId, hostos::print::RequestDeadline endBy) override
    {
        ++attempts_;
        canceledJob_ = jobId;
        if (fault_ == Fault::NeverCarriedOut || (fault_ == Fault::RefusedOnce && attempts_ == 1))
            return false;
        if (fault_ == Fault::JobCompletesFirst && !completeAtCups(jobId))
            return false;
        return CupsSpooler::cancelJob(printerName, jobId, endBy);
    }
    int attempts() const { return attempts_; }
    int canceledJob() const { return canceledJob_; }

private:
    bool completeAtCups(int jobId)
    {
        printer_.resume();
        const auto guard = std::chrono::steady_clock::now() + kGuard;
        while (queryJobState(jobId) != IPP_JSTATE_COMPLETED) {
            if (std::chrono::steady_clock::now() > guard)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    const Fault fault_;
    LoopbackPrinter& printer_;
    std::atomic<int> attempts_ { 0 };
    std::atomic<int> canceledJob_ { 0 };
};

struct UnreliableCancelCase
{
    const char* name;
    UnreliableCancels::Fault fault;
    bool printed;
    int stateAfter; // the job's state at CUPS once reported
    bool warned;
    // How long an unconfirmed cancel is tried: a guard where CUPS confirms it, short where it never does.
    std::chrono::milliseconds cancelTimeout;
};

void PrintTo(const UnreliableCancelCase& c, std::ostream* out)
{
    *out << c.name;
}

const UnreliableCancelCase kUnreliableCancelCases[] = {
    { "RefusedOnce", UnreliableCancels::Fault::RefusedOnce, false, IPP_JSTATE_CANCELED, false, kGuard },
    { "NeverCarriedOut", UnreliableCancels::Fault::NeverCarriedOut, false, IPP_JSTATE_PROCESSING, true,
        200ms },
    { "JobCompletesFirst", UnreliableCancels::Fault::JobCompletesFirst, true, IPP_JSTATE_COMPLETED, false,
        kGuard },
};

std::string unreliableCancelName(const ::testing::TestParamInfo<UnreliableCancelCase>& info)
{
    return info.param.name;
}

// A job in print at the tests' CUPS: a printer that takes the bytes and then holds the connection, for
// ever or (AcceptWithoutReading) until it is told to go on.
class UnreliableCancelTest : public SpoolerPrintTest,
                             public ::testing::WithParamInterface<UnreliableCancelCase>
{
protected:
    void SetUp() override
    {
        SpoolerPrintTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(printer.isListening());
        ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();
        jobId = spooler.submitRawJob(queue.name(), QStringLiteral("青禾桌"), "abc", 3).jobId;
        ASSERT_GT(jobId, 0);
        ASSERT_TRUE(spooler.releaseJob(queue.name(), jobId, hostos::print::kNoDeadline));
        ASSERT_TRUE(waitForState(IPP_JSTATE_PROCESSING));
    }

    bool waitForState(int state)
    {
        const auto guard = std::chrono::steady_clock::now() + kGuard;
        while (spooler.queryJobState(jobId) != state) {
            if (std::chrono::steady_clock::now() > guard)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    LoopbackPrinter printer { GetParam().fault == UnreliableCancels::Fault::JobCompletesFirst
            ? LoopbackPrinter::Mode::AcceptWithoutReading
            : LoopbackPrinter::Mode::KeepOpen };
    RawPrintQueue queue { QString::fromLatin1(printer.deviceUri()) };
    UnreliableCancels spooler { GetParam().fault, printer };
    int jobId = 0;
};

using WatcherCancelTest = UnreliableCancelTest;

// Past its time-out a job is reported once CUPS shows what became of it; a cancel that never takes is
// given up after the cancel time-out with one warning, and the job is reported not printed once.
TEST_P(WatcherCancelTest, ATimedOutJobIsReportedAsCupsSettledIt)
{
    const UnreliableCancelCase& c = GetParam();
    const WarningLines warnings;
    SystemTimeClock clock;
    // Time enough for the first look to find the job released, however busy the machine.
    PrintJobWatcher watcher(spooler, clock, PrintJobWatcher::Timing { 5ms, 20ms, 2000ms, c.cancelTimeout });
    auto outcomes = std::make_shared<Outcomes>();
    watcher.addJob(jobId, queue.name(), outcomes->callback(outcomes));
    watcher.start();

    ASSERT_TRUE(outcomes->waitForFirst());
    watcher.stop();
    const std::vector<Outcomes::Report> reports = outcomes->all();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].printed, c.printed);
    EXPECT_EQ(spooler.queryJobState(jobId), c.stateAfter);
    EXPECT_GE(spooler.attempts(), c.fault == UnreliableCancels::Fault::JobCompletesFirst ? 1 : 2);
    EXPECT_EQ(warnings.all().size(), c.warned ? 1 : 0) << warnings.all().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WatcherCancelTest, ::testing::ValuesIn(kUnreliableCancelCases), unreliableCancelName);

using UndeliveredCancelTest = UnreliableCancelTest;

// The hand-over's cancel of a job whose delivery it could not confirm: settled as the watcher's (a job
// that completed first is printed), or given up at its bound, without a warning of its own: the
// hand-over's jobs are held and never released, so one it could not cancel does not print.
TEST_P(UndeliveredCancelTest, TheCancelIsConfirmedOrGivenUpWithAWarning)
{
    const UnreliableCancelCase& c = GetParam();
    const WarningLines warnings;

    using hostos::print::JobState;
    EXPECT_EQ(spooler.cancelUndelivered(queue.name(), jobId, c.cancelTimeout),
        c.printed ? JobState::Printed : (c.warned ? JobState::Uncanceled : JobState::Failed));

    EXPECT_EQ(spooler.queryJobState(jobId), c.stateAfter);
    EXPECT_GE(spooler.attempts(), c.fault == UnreliableCancels::Fault::JobCompletesFirst ? 1 : 2);
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UndeliveredCancelTest, ::testing::ValuesIn(kUnreliableCancelCases), unreliableCancelName);

// A hand-over that gives up at its write limit with the job made: before it returns, the job is canceled,
// a refused cancel tried again, until CUPS shows it canceled.
TEST_F(SpoolerPrintTest, AHandOverThatGivesUpCancelsItsJobUntilCupsConfirms)
{
    LoopbackPrinter printer;
    RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();
    StallingCupsRelay relay(qgetenv("CUPS_SERVER"), StallingCupsRelay::Stall::HandOverRequests);
    ASSERT_TRUE(relay.isListening());
    UnreliableCancels spooler(UnreliableCancels::Fault::RefusedOnce, printer);
    const hostos::print::WriteLimit limit(std::chrono::steady_clock::now() + 1s);

    // libcups takes the server per thread: only this thread's requests go through the relay.
    cupsSetServer(relay.path().constData());
    const int submitted = spooler.submitRawJob(queue.name(), QStringLiteral("青禾桌"), "abc", 3, limit).jobId;
    cupsSetServer(nullptr);

    EXPECT_EQ(submitted, 0);
    EXPECT_EQ(spooler.attempts(), 2);
    ASSERT_GT(spooler.canceledJob(), 0);
    EXPECT_EQ(spooler.queryJobState(spooler.canceledJob()), IPP_JSTATE_CANCELED);
    EXPECT_EQ(printer.documentCount(), 0);
}

// A hand-over through a relay that passes the document to CUPS but no answer back, to a printer that has
// not read yet (out of paper): the hand-over gives up at its write limit with the document whole at CUPS.
// The job goes to the process's own watcher, as the agent's do.
class HandOverWithoutAnswersTest : public SpoolerPrintTest
{
protected:
    void SetUp() override
    {
        SpoolerPrintTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();
        ASSERT_TRUE(relay.isListening());
    }

    int handOver(const QByteArray& receipt)
    {
        const hostos::print::WriteLimit limit(std::chrono::steady_clock::now() + 1s);
        // libcups takes the server per thread: only the hand-over goes through the relay, the watcher's
        // thread asks CUPS itself.
        cupsSetServer(relay.path().constData());
        const int submitted = PrintServics::printBySystemPrinter(queue.name(), QStringLiteral("青禾桌"),
            Document(receipt.constData(), receipt.size()), outcomes->callback(outcomes), limit);
        cupsSetServer(nullptr);
        return submitted;
    }

    LoopbackPrinter printer { LoopbackPrinter::Mode::AcceptWithoutReading };
    RawPrintQueue queue { QString::fromLatin1(printer.deviceUri()) };
    StallingCupsRelay relay { qgetenv("CUPS_SERVER"), StallingCupsRelay::Stall::HandOverAnswers };
    std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
};

// The answer only came too late: CUPS holds the document whole, so the job is not canceled but followed
// like any other, and reported printed once the printer took it. One receipt comes out.
TEST_F(HandOverWithoutAnswersTest, AJobCupsHoldsWholeIsFollowedAndPrints)
{
    const QByteArray receipt = escPosReceipt();
    const int submitted = handOver(receipt);
    printer.resume();

    ASSERT_TRUE(outcomes->waitForFirst());
    const std::vector<Outcomes::Report> reports = outcomes->all();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].printed);
    EXPECT_GT(submitted, 0);
    QByteArray arrived;
    ASSERT_TRUE(printer.waitForDocument(arrived, kGuard));
    EXPECT_EQ(arrived, receipt);
    EXPECT_EQ(printer.documentCount(), 1);
}

// The id of the one job the queue ever had on this thread's server; 0 when it had none or several.
int onlyJobOf(const QString& queue)
{
    cups_job_t* jobs = nullptr;
    const int count
        = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    const int jobId = count == 1 ? jobs[0].id : 0;
    cupsFreeJobs(count, jobs);
    return jobId;
}

// The warning line that holds `text`; empty when none does.
QString warningWith(const QStringList& lines, const QString& text)
{
    for (const QString& line : lines) {
        if (line.contains(text))
            return line;
    }
    return QString();
}

// A receipt larger than the printer takes in, which never reads: the job is canceled in print and
// answered not printed, and the warning of the bytes this host still holds for the printer names the job
// CUPS made.
TEST_F(HandOverWithoutAnswersTest, TheWarningOfHeldBytesNamesTheJobCupsMade)
{
    const WarningLines warnings;
    handOver(escPosReceipt().repeated(16384));

    ASSERT_TRUE(outcomes->waitForFirst());
    EXPECT_FALSE(outcomes->all()[0].printed);
    const int made = onlyJobOf(queue.name());
    ASSERT_GT(made, 0);
    const QString held = warningWith(warnings.all(), QStringLiteral("still holds"));
    ASSERT_FALSE(held.isEmpty()) << warnings.all().join('\n').toStdString();
    EXPECT_TRUE(held.startsWith(QStringLiteral("print job %1 on %2 ").arg(made).arg(queue.name())))
        << held.toStdString();
}

// A server that makes the job and then answers nothing more: the hand-over gives up at its write limit,
// and its question and cancel, every request of them included, within the 5 s after that
// (bench/print_queue_bench.cpp measures it). libcups looks at the limit about a second into a wait and
// may wait a second for "100 Continue": some 8 s in all, bounded here at a few times that yet well under
// the 30 s libcups waits to reconnect a connection whose request timed out. The job, held and never
// released, cannot print: no warning.
TEST_F(SpoolerPrintTest, AHandOverToAServerThatHangsEndsWithinItsBound)
{
    LoopbackPrinter printer;
    RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();
    StallingCupsRelay relay(qgetenv("CUPS_SERVER"), StallingCupsRelay::Stall::Everything);
    ASSERT_TRUE(relay.isListening());
    hostos::platform::CupsSpooler spooler;
    const WarningLines warnings;
    const auto began = std::chrono::steady_clock::now();
    const hostos::print::WriteLimit limit(began + 1s);

    cupsSetServer(relay.path().constData());
    const int submitted = spooler.submitRawJob(queue.name(), QStringLiteral("青禾桌"), "abc", 3, limit).jobId;
    const auto took = std::chrono::steady_clock::now() - began;
    cupsSetServer(nullptr);

    EXPECT_EQ(submitted, 0);
    EXPECT_LT(took, 20s) << "the hand-over waited "
                         << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join('\n').toStdString();
    EXPECT_EQ(printer.documentCount(), 0);
}

// A busy CUPS writes an answer's head and its body apart, and now and then lets more than a tenth of a
// second pass between the two: longer than the hand-over and the queue listing wait on CUPS before they
// look at their bounds again, which was all the time libcups gave an answer's body. Each answer's body
// comes `pause` after its head here, through a relay in front of CUPS that only this thread talks to.
class LateAnswerBodiesTest : public SpoolerPrintTest
{
protected:
    void TearDown() override { cupsSetServer(nullptr); }

    // From now on this thread asks CUPS through the relay; the process's job watcher asks CUPS itself. False
    // when the queue or the relay is not there.
    bool answerBodiesLate(std::chrono::milliseconds pause)
    {
        relay = std::make_unique<StallingCupsRelay>(
            qgetenv("CUPS_SERVER"), StallingCupsRelay::Stall::AnswerBodies, pause);
        // libcups takes the server per thread.
        cupsSetServer(relay->path().constData());
        return queue.isReady() && relay->isListening();
    }

    hostos::print::HandedOverJob handOver(const QByteArray& receipt, std::chrono::milliseconds limit)
    {
        const hostos::print::WriteLimit writeLimit(std::chrono::steady_clock::now() + limit);
        return spooler.submitRawJob(
            queue.name(), QStringLiteral("青禾桌"), receipt.constData(), receipt.size(), writeLimit);
    }

    LoopbackPrinter printer;
    RawPrintQueue queue { QString::fromLatin1(printer.deviceUri()) };
    std::unique_ptr<StallingCupsRelay> relay;
    hostos::platform::CupsSpooler spooler;
};

// Every answer comes in time, only in parts: the job is made, its document delivered, and the receipt
// prints once and is answered printed. libcups's own read of a body gave up after that tenth, and the
// receipt of a job CUPS had made was answered not printed and never printed.
TEST_F(LateAnswerBodiesTest, TheReceiptIsHandedOverPrintedAndAnsweredPrinted)
{
    ASSERT_TRUE(answerBodiesLate(300ms)) << queue.error().toStdString();
    const QByteArray receipt = escPosReceipt();
    auto outcomes = std::make_shared<Outcomes>();

    const hostos::print::HandedOverJob job = handOver(receipt, 10s);
    PrintJobWatcher::instance().addJob(job, outcomes->callback(outcomes));

    ASSERT_GT(job.jobId, 0);
    EXPECT_EQ(job.deviceUri, QString::fromLatin1(printer.deviceUri()));
    expectPrintedOnce(printer, receipt, *outcomes);
}

// A body that comes after the write limit is waited for no longer: the hand-over gives up at its limit,
// before it made a job.
TEST_F(LateAnswerBodiesTest, ABodyPastTheLimitEndsTheHandOverAtItsLimit)
{
    ASSERT_TRUE(answerBodiesLate(3s)) << queue.error().toStdString();
    const auto began = std::chrono::steady_clock::now();
    const hostos::print::HandedOverJob job = handOver(escPosReceipt(), 1s);
    const auto took
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);

    EXPECT_EQ(job.jobId, 0);
    EXPECT_EQ(job.spoolerJobId, 0);
    EXPECT_GE(took.count(), 1000);
    EXPECT_LT(took.count(), 2500) << "the hand-over waited on past its limit";
}

// The queue listing waits for a late body within its bound as well.
TEST_F(LateAnswerBodiesTest, AQueueIsDescribed)
{
    ASSERT_TRUE(answerBodiesLate(300ms)) << queue.error().toStdString();
    PrintServics::SystemPrinterInfo info;
    ASSERT_TRUE(spooler.printer(queue.name(), info));
    EXPECT_EQ(info.name, queue.name());
    EXPECT_EQ(info.deviceUri, QString::fromLatin1(printer.deviceUri()));
}

// A server whose policy wants to know who makes a job says so after the Create-Job, in place of the answer:
// the hand-over authenticates as libcups does and asks again, and the receipt gets to the printer.
TEST_F(SpoolerPrintTest, AServerThatAsksWhoMakesAJobGetsTheReceipt)
{
    OwnCupsServer cups(testsupport::PrivateCupsServer::Authentication::JobMakers);
    ASSERT_TRUE(cups.daemon().isRunning()) << cups.daemon().error().toStdString();
    LoopbackPrinter printer;
    RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();
    hostos::platform::CupsSpooler spooler;
    const QByteArray receipt = escPosReceipt();

    const int jobId
        = spooler
              .submitRawJob(queue.name(), QStringLiteral("青禾桌"), receipt.constData(), receipt.size(),
                  hostos::print::WriteLimit(std::chrono::steady_clock::now() + 10s))
              .jobId;

    ASSERT_GT(jobId, 0);
    ASSERT_TRUE(spooler.releaseJob(queue.name(), jobId, hostos::print::kNoDeadline));
    QByteArray arrived;
    ASSERT_TRUE(printer.waitForDocument(arrived, kGuard));
    EXPECT_EQ(arrived, receipt);
}

// A network printer that stopped reading (paper out), behind a queue on a CUPS server of its own: beside
// the other spooler tests on the shared one (ctest -j4 of the hostos label), its backend once wrote nothing
// within the guard.
struct StalledPrinter
{
    OwnCupsServer cups;
    LoopbackPrinter printer { LoopbackPrinter::Mode::AcceptWithoutReading };
    RawPrintQueue queue { QString::fromLatin1(printer.deviceUri()) };

    void expectReady()
    {
        ASSERT_TRUE(cups.daemon().isRunning()) << cups.daemon().error().toStdString();
        ASSERT_TRUE(printer.isListening());
        ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();
    }
};

// A network printer that stopped reading (paper out) with the receipt partly sent: once the job is canceled
// and answered not printed, the host's network stack still holds what CUPS's backend had handed it, and
// sends it when the printer reads again. The answer says so, naming the printer and the bytes. The receipt
// queued behind it never started: its answer warns of no bytes, those it would name being the first one's.
TEST_F(SpoolerPrintTest, ANotPrintedAnswerWarnsOfBytesTheHostStillHoldsForThePrinter)
{
    StalledPrinter stalled;
    ASSERT_NO_FATAL_FAILURE(stalled.expectReady());
    LoopbackPrinter& printer = stalled.printer;
    RawPrintQueue& queue = stalled.queue;
    // More than the printer's receive buffer takes, so that the rest waits in the sender's.
    const QByteArray receipt = escPosReceipt().repeated(16384);
    hostos::platform::CupsSpooler spooler;
    const hostos::print::HandedOverJob job
        = spooler.submitRawJob(queue.name(), QStringLiteral("青禾桌"), receipt.constData(), receipt.size());
    ASSERT_GT(job.jobId, 0);
    ASSERT_TRUE(spooler.releaseJob(queue.name(), job.jobId, hostos::print::kNoDeadline));
    ASSERT_TRUE(hostHoldsBytesFor(printer, job.jobId));
    const QByteArray behind = escPosReceipt();
    const hostos::print::HandedOverJob next
        = spooler.submitRawJob(queue.name(), QStringLiteral("青禾桌"), behind.constData(), behind.size());
    ASSERT_GT(next.jobId, 0);

    const WarningLines warnings;
    SystemTimeClock clock;
    PrintJobWatcher watcher(spooler, clock, PrintJobWatcher::Timing { 5ms, 100ms, 2000ms });
    auto outcomes = std::make_shared<Outcomes>();
    watcher.addJob(job, outcomes->callback(outcomes));
    watcher.addJob(next, outcomes->callback(outcomes));
    watcher.start();
    ASSERT_TRUE(outcomes->waitFor(2));
    watcher.stop();

    const std::vector<Outcomes::Report> reports = outcomes->all();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[0].printed);
    EXPECT_FALSE(reports[1].printed);
    const QStringList lines = warnings.all();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("print job %1 on %2 ").arg(job.jobId).arg(queue.name())))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("127.0.0.1 port %1").arg(printer.port())))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("they print if the printer reads again")))
        << lines[0].toStdString();
    // As said: the printer reads again, and what the host held comes out after the answer.
    printer.resume();
    QByteArray arrived;
    ASSERT_TRUE(printer.waitForDocument(arrived, kGuard));
    EXPECT_FALSE(arrived.isEmpty());
    EXPECT_TRUE(receipt.startsWith(arrived));
}

// Jobs made on the calling thread as another CUPS user; the user of the thread is restored after.
class CupsUserOfThisThread
{
public:
    explicit CupsUserOfThisThread(const QByteArray& user) { cupsSetUser(user.constData()); }
    ~CupsUserOfThisThread() { cupsSetUser(nullptr); }
};

TEST_F(SpoolerPrintTest, OnlyThisUsersUnfinishedJobsOfTheNameAreCanceled)
{
    // A printer out of paper: its first job stays in print, the others wait in the queue.
    LoopbackPrinter printer(LoopbackPrinter::Mode::AcceptWithoutReading);
    RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();
    const QByteArray me = "kivra_hostos_test_" + QByteArray::number(::getpid());
    const QString receipt = QStringLiteral("青禾桌");
    hostos::platform::CupsSpooler spooler;
    const auto submitAs = [&](const QByteArray& user, const QString& title) {
        CupsUserOfThisThread as(user);
        const int jobId = spooler.submitRawJob(queue.name(), title, "abc", 3).jobId;
        return spooler.releaseJob(queue.name(), jobId, hostos::print::kNoDeadline) ? jobId : 0;
    };
    const int inPrint = submitAs(me, receipt);
    const int waiting = submitAs(me, receipt);
    const int otherName = submitAs(me, QStringLiteral("其他"));
    const int otherUser = submitAs(me + "_other", receipt);
    ASSERT_TRUE(inPrint > 0 && waiting > 0 && otherName > 0 && otherUser > 0);

    {
        CupsUserOfThisThread as(me);
        hostos::platform::CupsSpooler ownSpooler;
        EXPECT_EQ(ownSpooler.cancelOwnJobs(receipt), 2);
    }
    EXPECT_EQ(spooler.queryJobState(inPrint), IPP_JSTATE_CANCELED);
    EXPECT_EQ(spooler.queryJobState(waiting), IPP_JSTATE_CANCELED);
    // Pending, or in print now that the printer's queue moved on.
    for (const int kept : { otherName, otherUser }) {
        const int state = spooler.queryJobState(kept);
        EXPECT_TRUE(state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING) << kept << ": " << state;
    }
}

// A run of the program killed with its receipt in print to a network printer that stopped reading: the
// next run cancels the job, and warns of the bytes this host still holds for the printer, which CUPS's
// cancel cannot stop: they print if the printer reads again.
TEST_F(SpoolerPrintTest, ALeftoverJobCanceledAtStartWarnsOfBytesTheHostStillHolds)
{
    StalledPrinter stalled;
    ASSERT_NO_FATAL_FAILURE(stalled.expectReady());
    LoopbackPrinter& printer = stalled.printer;
    RawPrintQueue& queue = stalled.queue;
    const QByteArray me = "kivra_hostos_test_" + QByteArray::number(::getpid());
    const QString title = QStringLiteral("青禾桌");
    const QByteArray receipt = escPosReceipt().repeated(16384);
    int jobId = 0;
    {
        CupsUserOfThisThread as(me);
        hostos::platform::CupsSpooler killedRun;
        jobId = killedRun.submitRawJob(queue.name(), title, receipt.constData(), receipt.size()).jobId;
        ASSERT_GT(jobId, 0);
        ASSERT_TRUE(killedRun.releaseJob(queue.name(), jobId, hostos::print::kNoDeadline));
    }
    ASSERT_TRUE(hostHoldsBytesFor(printer, jobId));

    const WarningLines warnings;
    {
        CupsUserOfThisThread as(me);
        hostos::platform::CupsSpooler nextRun;
        EXPECT_EQ(nextRun.cancelOwnJobs(title), 1);
    }

    const QStringList lines = warnings.all();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("print job %1 on %2 is canceled, left over by a run of the "
                                           "program that ended, but this computer still holds ")
                                .arg(jobId)
                                .arg(queue.name())))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("127.0.0.1 port %1").arg(printer.port())))
        << lines[0].toStdString();
}

// A server that takes the connection and never answers, standing in for a CUPS that hangs.
class SilentServer
{
public:
    SilentServer()
    {
        path_ = dir_.filePath(QStringLiteral("cups.sock")).toUtf8();
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.constData(), sizeof(address.sun_path) - 1);
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(fd_, 8) == 0;
    }
    ~SilentServer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool isListening() const { return listening_; }
    const QByteArray& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QByteArray path_;
    int fd_ = -1;
    bool listening_ = false;
};

TEST(SpoolerHandOverTest, AServerThatNeverAnswersIsGivenUpAtTheWriteLimit)
{
    SilentServer server;
    ASSERT_TRUE(server.isListening());
    // libcups takes the server per thread: only this thread's requests go to the silent one.
    cupsSetServer(server.path().constData());
    hostos::platform::CupsSpooler spooler;
    const auto began = std::chrono::steady_clock::now();
    const hostos::print::WriteLimit limit(began + 300ms);

    EXPECT_EQ(
        spooler.submitRawJob(QStringLiteral("Kitchen"), QStringLiteral("青禾桌"), "abc", 3, limit).jobId, 0);
    const auto took = std::chrono::steady_clock::now() - began;
    cupsSetServer(nullptr);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s) << "the hand-over waited on past its limit";
}

TEST_F(SpoolerPrintTest, JobStatesMapToOutcomes)
{
    hostos::platform::CupsSpooler spooler;
    EXPECT_EQ(spooler.jobState(QString(), 0, hostos::print::kNoDeadline), hostos::print::JobState::Failed);
    EXPECT_EQ(
        spooler.jobState(QString(), 999999, hostos::print::kNoDeadline), hostos::print::JobState::Failed)
        << "unknown job";
    EXPECT_FALSE(PrintServics::sysPrintDone(QStringLiteral("any"), 999999));
    EXPECT_FALSE(PrintServics::cancelJob(QStringLiteral("any"), 999999));
}

TEST_F(SpoolerPrintTest, QueuesAreListedWithTheirDevice)
{
    LoopbackPrinter printer;
    RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();

    QList<PrintServics::SystemPrinterInfo> printers;
    ASSERT_TRUE(PrintServics::printerInfo2List(printers));
    const auto found = std::find_if(printers.begin(), printers.end(),
        [&](const PrintServics::SystemPrinterInfo& info) { return info.name == queue.name(); });
    ASSERT_NE(found, printers.end());
    EXPECT_EQ(found->deviceUri, QString::fromLatin1(printer.deviceUri()));
    EXPECT_TRUE(found->acceptingJobs);
    EXPECT_EQ(found->state, IPP_PSTATE_IDLE);

    PrintServics::SystemPrinterInfo one;
    ASSERT_TRUE(PrintServics::queryPrinterInfo2(queue.name(), one));
    EXPECT_EQ(one.name, queue.name());
    EXPECT_EQ(one.deviceUri, found->deviceUri);
    EXPECT_FALSE(PrintServics::queryPrinterInfo2(RawPrintQueue::uniqueName(), one));
    EXPECT_FALSE(PrintServics::queryPrinterInfo2(QString(), one));
}

} // namespace
