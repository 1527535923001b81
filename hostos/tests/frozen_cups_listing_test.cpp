#include "hostos/print/print_servics.h"
#include "support/own_cups_server.h"
#include "testsupport/cups_test.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/raw_print_queue.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

using hostos::print::PrintServics;

namespace {

// A listing is given up after 2 s, plus libcups's own wait of 1 s for "100 Continue". Three times that
// holds on a loaded machine, and stays well under the 30 s and 60 s that libcups waits on its own.
constexpr qint64 kListingBoundMs = 9000;

// The queue questions the printer monitor asks every few seconds, on a CUPS server of the test's own that
// is then stopped where it stands: every connection is taken by the system and nothing answers.
class FrozenCupsListingTest : public testsupport::CupsTest
{
protected:
    void SetUp() override
    {
        CupsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(cups.isRunning()) << cups.error().toStdString();
        queue = std::make_unique<testsupport::RawPrintQueue>(QString::fromLatin1(printer.deviceUri()));
        ASSERT_TRUE(queue->isReady()) << queue->error().toStdString();
        QList<PrintServics::SystemPrinterInfo> queues;
        ASSERT_TRUE(PrintServics::printerInfo2List(queues));
        ASSERT_EQ(queues.size(), 1);
        ASSERT_TRUE(cups.freeze());
    }

    void TearDown() override
    {
        cups.wake();
        queue.reset();
    }

    OwnCupsServer ownCups;
    testsupport::PrivateCupsServer& cups = ownCups.daemon();
    testsupport::LoopbackPrinter printer;
    std::unique_ptr<testsupport::RawPrintQueue> queue;
};

// Each question fails within its bound, and so does the one after it: a question after one that timed out
// must not wait for a reconnection of libcups's own. Once CUPS is back the queue is listed again.
TEST_F(FrozenCupsListingTest, QueueQuestionsFailWithinTheirBoundAndAnswerOnceCupsIsBack)
{
    for (int round = 1; round <= 2; ++round) {
        QList<PrintServics::SystemPrinterInfo> queues;
        QElapsedTimer listing;
        listing.start();
        EXPECT_FALSE(PrintServics::printerInfo2List(queues)) << "round " << round;
        EXPECT_LT(listing.elapsed(), kListingBoundMs) << "round " << round;

        PrintServics::SystemPrinterInfo one;
        QElapsedTimer describing;
        describing.start();
        EXPECT_FALSE(PrintServics::queryPrinterInfo2(queue->name(), one)) << "round " << round;
        EXPECT_LT(describing.elapsed(), kListingBoundMs) << "round " << round;
    }

    ASSERT_TRUE(cups.wake());
    QList<PrintServics::SystemPrinterInfo> queues;
    ASSERT_TRUE(PrintServics::printerInfo2List(queues));
    ASSERT_EQ(queues.size(), 1);
    EXPECT_EQ(queues[0].name, queue->name());
    EXPECT_EQ(queues[0].deviceUri, QString::fromLatin1(printer.deviceUri()));
    PrintServics::SystemPrinterInfo one;
    EXPECT_TRUE(PrintServics::queryPrinterInfo2(queue->name(), one));
    EXPECT_EQ(one.name, queue->name());
}

} // namespace
