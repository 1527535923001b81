#include "hostos/print/print_servics.h"
#include "platform/cups_spooler.h"
#include "platform/tcp_send_queue.h"
#include "support/own_cups_server.h"
#include "support/print_outcomes.h"
#include "support/warning_lines.h"
#include "testsupport/cups_test.h"
#include "testsupport/hang_bound.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/raw_print_queue.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <thread>

using hostos::print::Document;
using hostos::print::PrintServics;
using testsupport::LoopbackPrinter;
using testsupport::RawPrintQueue;
using namespace std::chrono_literals;

namespace {

constexpr auto kGuard = testsupport::kHangBound;

// A receipt in print through the process's own job watcher, as the agent prints, on a CUPS server of the
// test's own, to a network printer that stopped reading (paper out) with more of the receipt than it takes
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
        // The watcher's thread, started by the print, talks to the test's own server too.
        queue = std::make_unique<RawPrintQueue>(QString::fromLatin1(printer.deviceUri()));
        ASSERT_TRUE(queue->isReady()) << queue->error().toStdString();
        const QByteArray receipt = escPosReceipt().repeated(16384);

        jobId = PrintServics::printBySystemPrinter(queue->name(), QStringLiteral("青禾桌"),
            Document(receipt.constData(), receipt.size()), outcomes->callback(outcomes));
        ASSERT_GT(jobId, 0);
        const auto guard = std::chrono::steady_clock::now() + kGuard;
        while (hostos::platform::unsentBytesTo(QStringLiteral("127.0.0.1"), printer.port()) == 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the backend never filled its send queue";
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(cups.freeze());
    }

    void TearDown() override
    {
        cups.wake();
        queue.reset();
    }

    // CUPS's state of the job once it ended it; 0 when it did not within the guard.
    int endedJobState()
    {
        hostos::platform::CupsSpooler spooler;
        const auto guard = std::chrono::steady_clock::now() + kGuard;
        while (std::chrono::steady_clock::now() < guard) {
            const int state = spooler.queryJobState(jobId);
            if (state >= IPP_JSTATE_CANCELED)
                return state;
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }

    OwnCupsServer ownCups;
    testsupport::PrivateCupsServer& cups = ownCups.daemon();
    LoopbackPrinter printer { LoopbackPrinter::Mode::AcceptWithoutReading };
    std::unique_ptr<RawPrintQueue> queue;
    const WarningLines warnings;
    std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
    int jobId = 0;
};

// The page hears "not printed" after the watcher's time-out and cancel time-out, while CUPS still hangs,
// with a warning that the job may print until its cancel gets through, and the warning of the bytes this
// host holds for the printer: neither waits for CUPS.
TEST_F(FrozenCupsTest, TheAnswerComesWhileCupsIsStopped)
{
    ASSERT_TRUE(outcomes->waitForFirst()) << "no answer while CUPS was stopped";
    EXPECT_FALSE(outcomes->all()[0].printed);

    const QStringList lines = warnings.all();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    const QString job = QStringLiteral("print job %1 on %2 ").arg(jobId).arg(queue->name());
    EXPECT_TRUE(lines[0].startsWith(job + QStringLiteral("could not be canceled yet")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("may print until then"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(job + QStringLiteral("is answered not printed")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("127.0.0.1 port %1").arg(printer.port())))
        << lines[1].toStdString();
}

// Woken while the printer still does not read, CUPS gets the cancel of the job the page heard "not
// printed" before it can complete it: the running agent tried it again until CUPS answered.
TEST_F(FrozenCupsTest, AWokenCupsCancelsTheJobAnsweredNotPrinted)
{
    // Whether the answer came while CUPS was stopped is the test above's: this one wakes it either way.
    outcomes->waitForFirst();
    ASSERT_TRUE(cups.wake());

    EXPECT_EQ(endedJobState(), IPP_JSTATE_CANCELED);
}

} // namespace
