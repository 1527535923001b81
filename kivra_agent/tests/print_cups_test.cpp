#include "support/operations_fixture.h"

#include "testsupport/hang_bound.h"
#include "testsupport/loopback_printer.h"
#include "testsupport/private_cups_server.h"
#include "testsupport/raw_print_queue.h"
#include "testsupport/sysfs_tree.h"
#include "thrift_handler/operation_seams.h"

#include <hostos/print/device_root.h>
#include <storeops/print_cmd_formater.h>
#include <storeops/printer/printer.h>
#include <storeops/printer/printer_manager.h>
#include <toolbox/utility_structs/utility_enum.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <QJsonArray>
#include <cups/cups.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using namespace agent_test;
using namespace std::chrono_literals;
using storeops::PrinterManager;
using testsupport::LoopbackPrinter;
using testsupport::RawPrintQueue;
using toolbox::utility_enum::OrderType;
using toolbox::utility_structs::PrinterInfo;

namespace {

const QString kRestaurant = QStringLiteral(R"({"name": "青禾小馆"})");
const QString kOrder = QStringLiteral(R"({"id": "12345", "general": {"localOrderType": "dine", "daySn": 7,
    "createdTime": 1700000000, "payment": "online"}, "consignee": {"name": "王先生"}, "table": {"number": "A1"},
    "detail": {"groups": [{"name": "g", "type": "normal", "items": [{"name": "面", "price": 12, "quantity": 1}]}],
    "accounting": {"receipt": 12}}})");

QByteArray documentBytes(const QByteArray& receipt)
{
    const hostos::print::Document document = storeops::Printer::buildDocument(receipt);
    return QByteArray(static_cast<const char*>(document.content()), document.contentLength());
}

QJsonArray orderArguments(const QString& requestId, int profileId)
{
    return { requestId, kRestaurant, kOrder, OrderType::DineOrder, profileId, -1 };
}

// Printing through the agent's real print queue on the private CUPS server: each printer a raw queue of the
// test's own feeding a loopback listener. Other tests add queues to the same server meanwhile, so only the
// test's own queues are registered; no USB printer is seen.
class PrintThroughCups : public OperationsTest
{
protected:
    void SetUp() override
    {
        const QString reason = testsupport::cupsServerMissingReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        OperationsTest::SetUp();
        ThriftHandler::setReceiptQueue({});
        ASSERT_TRUE(noUsb.isValid());
        hostos::print::DeviceRoot::set(noUsb.root());
        profile = addProfile(QStringLiteral("shop"));
        ASSERT_GT(profile, 0);
        target = QString::number(profile);
        ASSERT_TRUE(bus->listen(target));
    }

    void TearDown() override
    {
        hostos::print::DeviceRoot::set(QString());
        OperationsTest::TearDown();
    }

    // A raw queue for a new listener.
    LoopbackPrinter& addPrinter(LoopbackPrinter::Mode mode = LoopbackPrinter::Mode::CloseAtEnd)
    {
        listeners.push_back(std::make_unique<LoopbackPrinter>(mode));
        queues.push_back(std::make_unique<RawPrintQueue>(QString::fromLatin1(listeners.back()->deviceUri())));
        return *listeners.back();
    }

    // Registers the test's own queues as the stored printers; their ids in queue order.
    QList<int> registerQueues()
    {
        QList<PrinterInfo> own;
        for (const PrinterInfo& printer : PrinterManager::collectPrinters()) {
            for (const auto& queue : queues) {
                if (printer.name() == queue->name())
                    own << printer;
            }
        }
        PrinterManager::updatePrinters(own);
        QList<int> ids;
        for (const auto& queue : queues) {
            for (const PrinterInfo& printer : PrinterManager::printerInfoList()) {
                if (printer.name() == queue->name())
                    ids << printer.id();
            }
        }
        return ids;
    }

    ::testing::AssertionResult queuesReady() const
    {
        for (const auto& queue : queues) {
            if (!queue->isReady())
                return ::testing::AssertionFailure() << queue->error().toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // The completions published to the profile: request id and outcome.
    QList<QPair<QString, bool>> completions() const
    {
        QList<QPair<QString, bool>> found;
        for (const auto& message : bus->received(target)) {
            if (message.topic() == QLatin1String("systemPrintCompleted"))
                found << qMakePair(message.argumentAt(0).toString(), message.argumentAt(1).toBool());
        }
        return found;
    }

    // The states of every job the queue ever had, oldest first. Asked again while CUPS gives no list: the
    // first question after a stopped CUPS goes on may meet the connection it closed meanwhile, and a failed
    // question is no empty queue.
    static QList<int> jobStates(const QString& queue)
    {
        const auto guard = std::chrono::steady_clock::now() + testsupport::kHangBound;
        cups_job_t* jobs = nullptr;
        int count = -1;
        while ((count = cupsGetJobs2(
                    CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL))
                < 0
            && std::chrono::steady_clock::now() < guard)
            QThread::msleep(20);
        QList<int> states;
        for (int i = 0; i < count; ++i)
            states.prepend(jobs[i].state);
        cupsFreeJobs(std::max(count, 0), jobs);
        return states;
    }

    testsupport::SysfsTree noUsb;
    std::vector<std::unique_ptr<LoopbackPrinter>> listeners;
    std::vector<std::unique_ptr<RawPrintQueue>> queues;
    int profile = -1;
    QString target;
};

// The agent's printing on a CUPS server of the test's own, which the test stops where it stands (SIGSTOP),
// a CUPS that hangs. Made before the queues, so that they are its queues; the agent's print threads and
// job watcher start later and take it too.
class PrintThroughFrozenCups : public PrintThroughCups
{
protected:
    void SetUp() override
    {
        // CUPS's backends run as another user and read the spooled receipts: the server's folder goes where
        // they reach it, not in the test's private temporary folder.
        const QByteArray privateTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", "/tmp");
        cups.emplace();
        restore("TMPDIR", privateTemp);
        ASSERT_TRUE(cups->isRunning()) << cups->error().toStdString();
        sharedServer = qgetenv("CUPS_SERVER");
        qputenv("CUPS_SERVER", cups->socketPath());
        // libcups keeps the server per thread: this one reads the variable again.
        cupsSetServer(nullptr);
        PrintThroughCups::SetUp();
    }

    void TearDown() override
    {
        if (cups)
            cups->wake();
        PrintThroughCups::TearDown();
    }

    ~PrintThroughFrozenCups() override
    {
        queues.clear();
        restore("CUPS_SERVER", sharedServer);
        cupsSetServer(nullptr);
    }

    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    // Waits until CUPS holds `count` jobs of the queue, the last one in `state` when it is given.
    bool waitForJobs(int count, int lastState = 0)
    {
        const auto guard = std::chrono::steady_clock::now() + testsupport::kHangBound;
        while (std::chrono::steady_clock::now() < guard) {
            const QList<int> states = jobStates(queues.front()->name());
            if (states.size() == count && (lastState == 0 || states.last() == lastState))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // Waits until CUPS has ended every job of the queue.
    bool waitUntilEveryJobEnded()
    {
        const auto guard = std::chrono::steady_clock::now() + testsupport::kHangBound;
        while (std::chrono::steady_clock::now() < guard) {
            const QList<int> states = jobStates(queues.front()->name());
            if (std::all_of(
                    states.begin(), states.end(), [](int state) { return state >= IPP_JSTATE_CANCELED; }))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    std::optional<testsupport::PrivateCupsServer> cups;
    QByteArray sharedServer;
};

} // namespace

TEST_F(PrintThroughCups, ABasisOrderArrivesAtThePrinterAndItsCompletionAtTheProfile)
{
    LoopbackPrinter& printer = addPrinter();
    ASSERT_TRUE(queuesReady());
    const QList<int> ids = registerQueues();
    ASSERT_EQ(ids.size(), 1);

    EXPECT_EQ(results(call("printOrder", orderArguments("js-1", profile))), (QJsonArray { true }));
    const QByteArray receipt = storeops::print_cmd_formater::formatOrder(
        kRestaurant, kOrder, OrderType::DineOrder, storeops::Printer::getBasisSummaryPrintSettings(profile));
    QByteArray arrived;
    ASSERT_TRUE(printer.waitForDocument(arrived, 60s));
    EXPECT_EQ(arrived, documentBytes(receipt));
    ASSERT_TRUE(bus->waitForCount(target, 1));
    EXPECT_EQ(completions(), (QList<QPair<QString, bool>> { { "js-1", true } }));
}

TEST_F(PrintThroughCups, AdvanceModePrintsOnEveryEnabledQueue)
{
    LoopbackPrinter& first = addPrinter();
    LoopbackPrinter& second = addPrinter();
    ASSERT_TRUE(queuesReady());
    const QList<int> ids = registerQueues();
    ASSERT_EQ(ids.size(), 2);
    ASSERT_EQ(results(call("setPrinterSettingsMode", { profile, "advance" })), (QJsonArray { true }));
    for (const int id : ids)
        ASSERT_EQ(results(call("enablePrinter", { profile, id })), (QJsonArray { true }));

    EXPECT_EQ(results(call("printOrder", orderArguments("js-2", profile))), (QJsonArray { true, true }));
    QByteArray arrived;
    EXPECT_TRUE(first.waitForDocument(arrived, 60s));
    EXPECT_TRUE(second.waitForDocument(arrived, 60s));
    ASSERT_TRUE(bus->waitForCount(target, 2));
    EXPECT_EQ(completions(), (QList<QPair<QString, bool>> { { "js-2", true }, { "js-2", true } }));
}

// The page hears of a printed receipt as soon as CUPS has finished its job, not at the job watcher's next
// round of a few seconds: a second after the printer had the last byte is a generous bound on loopback.
// Measured from there, so that a slow start of the job (a busy machine, a sanitized build) does not count.
TEST_F(PrintThroughCups, AReceiptIsAnsweredPrintedSoonAfterCupsFinishedIt)
{
    LoopbackPrinter& printer = addPrinter();
    ASSERT_TRUE(queuesReady());
    ASSERT_EQ(registerQueues().size(), 1);

    EXPECT_EQ(results(call("printOrder", orderArguments("js-4", profile))), (QJsonArray { true }));
    ASSERT_TRUE(bus->waitForCount(target, 1, 60s));
    const auto heard = std::chrono::steady_clock::now();
    EXPECT_EQ(completions(), (QList<QPair<QString, bool>> { { "js-4", true } }));
    QByteArray arrived;
    ASSERT_TRUE(printer.waitForDocument(arrived, 60s));
    EXPECT_LT(heard - printer.lastDocumentTime(), 1s);
}

// A queued receipt leaves the print queue as soon as CUPS has the job; from then on the spooler's job watcher
// decides: a job still unfinished 20 s after it was handed over is canceled and then reported failed, once.
TEST_F(PrintThroughCups, APrinterThatNeverFinishesIsReportedFailedOnceAfterTheSpoolersTimeOut)
{
    addPrinter(LoopbackPrinter::Mode::KeepOpen);
    ASSERT_TRUE(queuesReady());
    ASSERT_EQ(registerQueues().size(), 1);

    QElapsedTimer queued;
    queued.start();
    EXPECT_EQ(results(call("printOrder", orderArguments("js-3", profile))), (QJsonArray { true }));
    ASSERT_TRUE(bus->waitForCount(target, 1, 60s));
    EXPECT_GE(queued.elapsed(), 19000);
    EXPECT_EQ(jobStates(queues.front()->name()), (QList<int> { IPP_JSTATE_CANCELED }));
    EXPECT_FALSE(bus->waitForCount(target, 2, 2s)) << "a second completion came";
    EXPECT_EQ(completions(), (QList<QPair<QString, bool>> { { "js-3", false } }));
}

namespace {

// The receipt of an order with `items` items of a long name: some 560 bytes an item.
QString orderWithItems(int items)
{
    QJsonArray list;
    for (int i = 0; i < items; ++i) {
        list.append(QJsonObject { { "name", QStringLiteral("招牌红烧牛肉面加蛋加青菜大份 %1").arg(i) },
            { "price", 28 }, { "quantity", 1 } });
    }
    QJsonObject order = QJsonDocument::fromJson(kOrder.toUtf8()).object();
    QJsonObject detail = order.value("detail").toObject();
    detail["groups"]
        = QJsonArray { QJsonObject { { "name", "g" }, { "type", "normal" }, { "items", list } } };
    order["detail"] = detail;
    return QString::fromUtf8(QJsonDocument(order).toJson(QJsonDocument::Compact));
}

} // namespace

// Three receipts to a printer that takes 19.5 s for the first (a cover closed, paper reloaded, near the
// time-out): it did not stop, so every receipt prints and is answered printed.
TEST_F(PrintThroughCups, AFirstReceiptThatEndsJustBeforeTheTimeOutStopsNoPrinter)
{
    LoopbackPrinter& printer = addPrinter(LoopbackPrinter::Mode::AcceptWithoutReading);
    ASSERT_TRUE(queuesReady());
    ASSERT_EQ(registerQueues().size(), 1);

    QElapsedTimer queued;
    queued.start();
    for (const char* id : { "js-1", "js-2", "js-3" })
        ASSERT_EQ(results(call("printOrder", orderArguments(id, profile))), (QJsonArray { true }));
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 19500 - queued.elapsed())));
    printer.resume();
    ASSERT_TRUE(bus->waitForCount(target, 3, 60s));

    QList<QPair<QString, bool>> heard = completions();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (QList<QPair<QString, bool>> { { "js-1", true }, { "js-2", true }, { "js-3", true } }));
    EXPECT_EQ(printer.documentCount(), 3);
    EXPECT_EQ(printer.connectionCount(), 3);
}

// Five receipts behind two documents of a few pages that another program sent to the same queue with lp,
// which the printer takes 12 s each to read, 24 s in all: each document has its turn, and then every
// receipt prints and is answered printed.
TEST_F(PrintThroughCups, ReceiptsBehindAnotherProgramsDocumentsAllPrint)
{
    LoopbackPrinter& printer = addPrinter();
    printer.setReadRate(1000);
    ASSERT_TRUE(queuesReady());
    ASSERT_EQ(registerQueues().size(), 1);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray pages;
    for (int line = 0; pages.size() < 12000; ++line)
        pages += QByteArray("page ") + QByteArray::number(line / 60 + 1) + " line " + QByteArray::number(line)
            + ": the text of another program\n";
    QFile document(dir.filePath(QStringLiteral("pages.txt")));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly) && document.write(pages) == pages.size());
    document.close();
    for (int copy = 0; copy < 2; ++copy) {
        QProcess lp;
        lp.start(QStringLiteral("lp"),
            { QStringLiteral("-d"), queues.front()->name(), QStringLiteral("-o"), QStringLiteral("raw"),
                document.fileName() });
        ASSERT_TRUE(lp.waitForFinished(60000) && lp.exitCode() == 0)
            << lp.readAllStandardError().toStdString();
    }
    // The first document is in print.
    const auto guard = std::chrono::steady_clock::now() + testsupport::kHangBound;
    while (printer.connectionCount() == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the printer never got the document";
        QThread::msleep(20);
    }

    const QStringList ids { "js-1", "js-2", "js-3", "js-4", "js-5" };
    for (const QString& id : ids)
        ASSERT_EQ(results(call("printOrder", orderArguments(id, profile))), (QJsonArray { true }));
    ASSERT_TRUE(bus->waitForCount(target, 5, testsupport::kHangBound));

    for (const auto& [id, printed] : completions())
        EXPECT_TRUE(printed) << id.toStdString();
    QByteArray arrived;
    for (int copy = 0; copy < 2; ++copy) {
        ASSERT_TRUE(printer.waitForDocument(arrived, 10s)) << "document " << copy;
        EXPECT_EQ(arrived, pages);
    }
    for (const QString& id : ids) {
        ASSERT_TRUE(printer.waitForDocument(arrived, 10s)) << id.toStdString();
        EXPECT_TRUE(arrived.contains("A1")) << id.toStdString();
    }
}

// A long receipt (an order of many items, some 67 KB) to a printer that reads 3,000 bytes a second, and an
// ordinary one sent a second after it: the printer keeps taking bytes for 22 s, so it did not stop; both
// print whole and are answered printed.
TEST_F(PrintThroughCups, ALongReceiptToASlowPrinterThatKeepsReadingPrints)
{
    LoopbackPrinter& printer = addPrinter();
    printer.setReadRate(3000);
    ASSERT_TRUE(printer.setInputBuffer(4096));
    ASSERT_TRUE(queuesReady());
    ASSERT_EQ(registerQueues().size(), 1);
    // As many items as make a document of 67,298 bytes or more: 22.4 s at the printer's rate.
    QString longOrder;
    QByteArray longReceipt;
    for (int items = 700; documentBytes(longReceipt).size() < 67298; items += 5) {
        longOrder = orderWithItems(items);
        longReceipt = storeops::print_cmd_formater::formatOrder(kRestaurant, longOrder, OrderType::DineOrder,
            storeops::Printer::getBasisSummaryPrintSettings(profile));
    }

    ASSERT_EQ(
        results(call("printOrder", { "js-long", kRestaurant, longOrder, OrderType::DineOrder, profile, -1 })),
        (QJsonArray { true }));
    QThread::msleep(1000);
    ASSERT_EQ(results(call("printOrder", orderArguments("js-short", profile))), (QJsonArray { true }));
    ASSERT_TRUE(bus->waitForCount(target, 2, testsupport::kHangBound));

    QList<QPair<QString, bool>> heard = completions();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (QList<QPair<QString, bool>> { { "js-long", true }, { "js-short", true } }));
    QByteArray arrived;
    ASSERT_TRUE(printer.waitForDocument(arrived, 10s));
    EXPECT_EQ(arrived, documentBytes(longReceipt));
    ASSERT_TRUE(printer.waitForDocument(arrived, 10s));
    EXPECT_EQ(printer.documentCount(), 2);
}

// A receipt sent while CUPS hangs: the hand-over gives up at the print queue's time-out and the page hears
// "not printed"; CUPS, woken, has no job of it to print.
TEST_F(PrintThroughFrozenCups, AReceiptSentWhileCupsHangsIsAnsweredNotPrintedAndNeverPrints)
{
    LoopbackPrinter& printer = addPrinter();
    ASSERT_TRUE(queuesReady());
    ASSERT_EQ(registerQueues().size(), 1);
    ASSERT_TRUE(cups->freeze());

    EXPECT_EQ(results(call("printOrder", orderArguments("js-5", profile))), (QJsonArray { true }));
    ASSERT_TRUE(bus->waitForCount(target, 1, testsupport::kHangBound));
    EXPECT_EQ(completions(), (QList<QPair<QString, bool>> { { "js-5", false } }));
    EXPECT_TRUE(cups->isFrozen());

    ASSERT_TRUE(cups->wake());
    ASSERT_TRUE(waitUntilEveryJobEnded());
    EXPECT_EQ(printer.connectionCount(), 0);
}

// Three receipts for a printer out of paper, the first one in print, the two others queued behind it when
// CUPS hangs: the page hears "not printed" for all three while CUPS hangs. Woken, CUPS cancels every one,
// and when the printer reads again only the first one's connection ever reached it: the two answered
// "not printed" while they waited never print.
TEST_F(PrintThroughFrozenCups, ReceiptsQueuedBehindAStalledOneNeverPrintWhenCupsWakes)
{
    LoopbackPrinter& printer = addPrinter(LoopbackPrinter::Mode::AcceptWithoutReading);
    ASSERT_TRUE(queuesReady());
    ASSERT_EQ(registerQueues().size(), 1);
    EXPECT_EQ(results(call("printOrder", orderArguments("js-1", profile))), (QJsonArray { true }));
    ASSERT_TRUE(waitForJobs(1, IPP_JSTATE_PROCESSING));
    // CUPS's backend has reached the printer: the receipt is in print.
    const auto guard = std::chrono::steady_clock::now() + testsupport::kHangBound;
    while (printer.connectionCount() == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the printer never got the first receipt";
        QThread::msleep(20);
    }
    EXPECT_EQ(results(call("printOrder", orderArguments("js-2", profile))), (QJsonArray { true }));
    EXPECT_EQ(results(call("printOrder", orderArguments("js-3", profile))), (QJsonArray { true }));
    ASSERT_TRUE(waitForJobs(3));
    ASSERT_TRUE(cups->freeze());

    ASSERT_TRUE(bus->waitForCount(target, 3, testsupport::kHangBound));
    QList<QPair<QString, bool>> heard = completions();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(
        heard, (QList<QPair<QString, bool>> { { "js-1", false }, { "js-2", false }, { "js-3", false } }));
    EXPECT_TRUE(cups->isFrozen());

    ASSERT_TRUE(cups->wake());
    ASSERT_TRUE(waitUntilEveryJobEnded());
    EXPECT_EQ(jobStates(queues.front()->name()),
        (QList<int> { IPP_JSTATE_CANCELED, IPP_JSTATE_CANCELED, IPP_JSTATE_CANCELED }));
    printer.resume();
    QByteArray arrived;
    EXPECT_TRUE(printer.waitForDocument(arrived, 10s));
    EXPECT_FALSE(printer.waitForDocument(arrived, 2s)) << "a receipt answered not printed printed";
    EXPECT_EQ(printer.connectionCount(), 1);
}
