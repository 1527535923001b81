#include "hostos/print/print_servics.h"
#include "platform/cups_spooler.h"
#include "print/print_job_watcher.h"
#include "testsupport/cups_test.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/raw_print_queue.h"

#include <gtest/gtest.h>

#include <cups/ipp.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using hostos::print::Document;
using hostos::print::PrintJobWatcher;
using hostos::print::PrintServics;
using testsupport::LoopbackPrinter;
using testsupport::RawPrintQueue;
using namespace std::chrono_literals;

namespace {

// Generous bounds that only stop a broken test from hanging; nothing here measures speed.
constexpr auto kGuard = 60s;

// Outcomes reported through a print callback; shared so that a late callback finds it alive.
class Outcomes
{
public:
    PrintServics::PrintCallback callback(const std::shared_ptr<Outcomes>& self)
    {
        return [self](int jobId, const QString& printerName, bool printed) {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->reports_.push_back({ jobId, printerName, printed });
            self->changed_.notify_all();
        };
    }
    bool waitForFirst()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kGuard, [this] { return !reports_.empty(); });
    }
    struct Report
    {
        int jobId;
        QString printerName;
        bool printed;
    };
    std::vector<Report> all()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

class SystemTimeClock : public hostos::print::SteadyClockIF
{
public:
    std::chrono::milliseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

using SpoolerPrintTest = testsupport::CupsTest;

QByteArray escPosReceipt()
{
    QByteArray bytes("\x1b@\x1b\x61\x01Table 7\n\x1d\x56\x42\x00", 18);
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes + QByteArray("\xe9\x9d\x92\xe7\xa6\xbe\xe6\xa1\x8c\n");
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
    QByteArray arrived;
    ASSERT_TRUE(printer.waitForDocument(arrived, kGuard));
    EXPECT_EQ(arrived, receipt);
    ASSERT_TRUE(outcomes->waitForFirst());
    const std::vector<Outcomes::Report> reports = outcomes->all();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].jobId, jobId);
    EXPECT_EQ(reports[0].printerName, queue.name());
    EXPECT_TRUE(reports[0].printed);
    EXPECT_TRUE(PrintServics::sysPrintDone(queue.name(), jobId));
    EXPECT_EQ(printer.documentCount(), 1);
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
    PrintJobWatcher watcher(spooler, clock, PrintJobWatcher::Timing { 100ms, 1000ms });
    auto outcomes = std::make_shared<Outcomes>();

    const int jobId = spooler.submitRawJob(queue.name(), QStringLiteral("青禾桌"), "abc", 3);
    ASSERT_GT(jobId, 0);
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

TEST_F(SpoolerPrintTest, JobStatesMapToOutcomes)
{
    hostos::platform::CupsSpooler spooler;
    EXPECT_EQ(spooler.jobState(QString(), 0), hostos::print::JobState::Failed);
    EXPECT_EQ(spooler.jobState(QString(), 999999), hostos::print::JobState::Failed) << "unknown job";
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
