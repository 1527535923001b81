// The built agent killed while its receipt waits in CUPS: the printer takes a connection but reads nothing
// (out of paper), so the job before the receipt holds the queue and the receipt stays queued. The page was
// answered false (or nothing) for that receipt, so it must never print: the next agent cancels it at its
// start, and once the printer reads again it gets every other job but not the receipt. The agent runs in a
// private network; the printer listens in the test's own, where CUPS's backend reaches it.
#include "support/agent_program.h"
#include "support/agent_world.h"

#include <testsupport/hang_bound.h>
#include <testsupport/loopback_printer.h>
#include <testsupport/private_network.h>
#include <testsupport/raw_print_queue.h>
#include <toolbox/ipc_define/response_msg.h>
#include <toolbox/process.h>
#include <toolbox/utility_structs/printer_info.h>

#include <QDeadlineTimer>
#include <QThread>
#include <QVariantList>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using namespace agent_test;
using namespace std::chrono_literals;
using testsupport::LoopbackPrinter;
using testsupport::RawPrintQueue;

namespace {

const QByteArray kBlockerBytes = "the job of another program\n";
const QByteArray kOtherUsersBytes = "a receipt of another user\n";
const QString kReceiptTitle = QStringLiteral("青禾桌");
constexpr int kBoundMs = testsupport::kHangBoundMs;

const QString kRestaurant = QStringLiteral(R"({"name": "青禾小馆"})");
const QString kOrder = QStringLiteral(R"({"id": "1", "general": {"localOrderType": "dine", "daySn": 3,
    "createdTime": 1700000000, "payment": "online"}, "table": {"number": "B2"},
    "detail": {"groups": [{"name": "g", "type": "normal", "items": [{"name": "面", "price": 12, "quantity": 1}]}],
    "accounting": {"receipt": 12}}})");

// A raw job sent as the given CUPS user, as another program would; its id, 0 when CUPS refused it.
int submitJob(const QByteArray& user, const QString& queue, const QString& title, const QByteArray& bytes)
{
    cupsSetUser(user.constData());
    const QByteArray name = queue.toUtf8();
    const int jobId
        = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.toUtf8().constData(), 0, nullptr);
    const bool sent = jobId > 0
        && cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), jobId, "job", CUPS_FORMAT_RAW, 1)
            == HTTP_STATUS_CONTINUE
        && cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), static_cast<size_t>(bytes.size()))
            == HTTP_STATUS_CONTINUE
        && cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) <= IPP_STATUS_OK_CONFLICTING;
    cupsSetUser(nullptr);
    return sent ? jobId : 0;
}

struct Job
{
    int id = 0;
    int state = 0;
    QString title;
    QByteArray user;
};

QList<Job> jobsOf(const QString& queue)
{
    cups_job_t* jobs = nullptr;
    const int count
        = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    QList<Job> found;
    for (int i = 0; i < count; ++i)
        found.append(
            { jobs[i].id, jobs[i].state, QString::fromUtf8(jobs[i].title), QByteArray(jobs[i].user) });
    cupsFreeJobs(count, jobs);
    return found;
}

int jobState(const QString& queue, int jobId)
{
    for (const Job& job : jobsOf(queue)) {
        if (job.id == jobId)
            return job.state;
    }
    return 0;
}

bool hasUnfinishedJob(const QString& queue)
{
    for (const Job& job : jobsOf(queue)) {
        if (job.state >= IPP_JSTATE_PENDING && job.state <= IPP_JSTATE_STOPPED)
            return true;
    }
    return false;
}

bool waitForJobState(const QString& queue, int jobId, int state)
{
    QDeadlineTimer deadline(kBoundMs);
    while (jobState(queue, jobId) != state && !deadline.hasExpired())
        QThread::msleep(50);
    return jobState(queue, jobId) == state;
}

// The id of the receipt the agent sent to the queue; 0 when none came.
int waitForReceiptJob(const QString& queue, const QByteArray& user)
{
    QDeadlineTimer deadline(kBoundMs);
    while (!deadline.hasExpired()) {
        for (const Job& job : jobsOf(queue)) {
            if (job.title == kReceiptTitle && job.user == user)
                return job.id;
        }
        QThread::msleep(50);
    }
    return 0;
}

// Runs in the private network's child: the agent queues a receipt behind the blocker, is killed, and the
// next agent cancels the receipt and nothing else.
std::string killTheAgentWithAReceiptQueuedAndStartItAgain(const QString& queue)
{
    const std::string network = testsupport::bringUpIsolatedNetwork();
    REQUIRE(network.empty(), network);
    AgentWorld world;
    REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
    REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");
    const QByteArray& agentUser = world.cupsUser;

    // Another program's job of the agent's user: its title is not the receipts', so it stays.
    const int blocker = submitJob(agentUser, queue, QStringLiteral("blocker"), kBlockerBytes);
    REQUIRE(blocker > 0, "CUPS refused the blocking job");
    REQUIRE(
        waitForJobState(queue, blocker, IPP_JSTATE_PROCESSING), "the printer never took the blocking job");

    ChildProcess agent;
    REQUIRE(agent.start(world.folder.agent(), world.folder.path()), "could not start the agent");
    REQUIRE(waitUntilAgentAnswers(), "the agent does not answer");
    const toolbox::ipc_define::ResponseMsg added = callRunningAgent(
        QStringLiteral("addProfile"), { QStringLiteral(R"({"username": "shop", "ksid": "k-1"})") });
    const int profile = added.resultAt(0).toInt();
    REQUIRE(added.success() && profile >= 1, "addProfile failed");
    REQUIRE(callRunningAgent(QStringLiteral("setPrinterSettingsMode"), { profile, QStringLiteral("advance") })
                .resultAt(0)
                .toBool(),
        "could not choose the advance mode");
    const int printerId = waitForPrinterId(profile, queue);
    REQUIRE(printerId >= 0, "the agent never registered the queue");
    const toolbox::ipc_define::ResponseMsg printed = callRunningAgent(
        QStringLiteral("printOrder"), { QStringLiteral("js-1"), kRestaurant, kOrder, 1, profile, printerId });
    REQUIRE(
        printed.resultsCount() == 1 && printed.resultAt(0).toBool(), "printOrder did not queue the receipt");
    const int receipt = waitForReceiptJob(queue, agentUser);
    REQUIRE(receipt > 0, "the receipt never reached the queue");
    // Another user's receipt, queued after ours: not ours to cancel.
    const int othersReceipt = submitJob("kivra_someone_else", queue, kReceiptTitle, kOtherUsersBytes);
    REQUIRE(othersReceipt > 0, "CUPS refused the other user's receipt");

    agent.kill(SIGKILL);
    REQUIRE(agent.waitForExit(kBoundMs).has_value(), "the agent outlived SIGKILL");
    // Held, or released by the agent's job watcher and waiting behind the blocker.
    const int left = jobState(queue, receipt);
    REQUIRE(
        left == IPP_JSTATE_HELD || left == IPP_JSTATE_PENDING, "the receipt left the queue with the agent");

    ChildProcess next;
    REQUIRE(next.start(world.folder.agent(), world.folder.path()), "could not start the next agent");
    // The leftover receipts are canceled before the agent answers anything.
    REQUIRE(waitUntilAgentAnswers(), "the next agent does not answer");
    REQUIRE(jobState(queue, receipt) == IPP_JSTATE_CANCELED,
        "the receipt is in state " + std::to_string(jobState(queue, receipt)) + ", not canceled");
    REQUIRE(jobState(queue, blocker) == IPP_JSTATE_PROCESSING, "the blocking job was touched");
    REQUIRE(jobState(queue, othersReceipt) == IPP_JSTATE_PENDING, "the other user's receipt was touched");
    return std::string();
}

} // namespace

TEST(PrintRestartProgram, AReceiptAKilledAgentLeftQueuedIsCanceledByTheNextAgentAndNeverPrints)
{
    const QString reason = testsupport::cupsServerMissingReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    LoopbackPrinter printer(LoopbackPrinter::Mode::AcceptWithoutReading);
    ASSERT_TRUE(printer.isListening());
    RawPrintQueue queue(QString::fromLatin1(printer.deviceUri()));
    ASSERT_TRUE(queue.isReady()) << queue.error().toStdString();

    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork(
        [&queue] { return killTheAgentWithAReceiptQueuedAndStartItAgain(queue.name()); }));
    if (IsSkipped())
        return;

    // The printer reads again: the blocking job, then the other user's receipt, and nothing else.
    printer.resume();
    QByteArray arrived;
    ASSERT_TRUE(printer.waitForDocument(arrived, testsupport::kHangBound));
    EXPECT_EQ(arrived, kBlockerBytes);
    ASSERT_TRUE(printer.waitForDocument(arrived, testsupport::kHangBound));
    EXPECT_EQ(arrived, kOtherUsersBytes);
    // Once CUPS has nothing left to send, a canceled receipt that still printed would have arrived.
    QDeadlineTimer deadline(kBoundMs);
    while (hasUnfinishedJob(queue.name()) && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(hasUnfinishedJob(queue.name()));
    EXPECT_FALSE(printer.waitForDocument(arrived, 1s))
        << "the canceled receipt printed: " << arrived.toStdString();
    EXPECT_EQ(printer.documentCount(), 2);
}
