/*
 * Checks that printOrder and printSummary choose the stored printer and settings the receipt is
 * queued with, and publish systemPrintCompleted on the bus. The PrintOperations fixture adds the
 * profile "shop" and keeps its id and the bus target made from it. A test then stores printers and
 * sets modes, copies or width through PrinterManager. It calls the operation and compares
 * queuedReceipts() with the formatter's bytes for the expected settings, calling each receipt's
 * completion where publishing is checked. Other cases cover refused requests, answerBy deadlines,
 * completions after Postway is reset, and logging of large or deeply nested orders in bounded
 * memory.
 */
#include "support/operations_fixture.h"

#include "thrift_handler/logged_text.h"
#include "thrift_handler/operation_table.h"

#include <postway/postway.h>
#include <storeops/print_cmd_formater.h>
#include <storeops/printer/printer.h>
#include <storeops/printer/printer_manager.h>
#include <storeops/service_utility/notify.h>
#include <testsupport/small_address_space.h>
#include <toolbox/utility_structs/print_copies.h>
#include <toolbox/utility_structs/summary_print_settings.h>
#include <toolbox/utility_structs/utility_enum.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace agent_test;
using namespace std::chrono_literals;
using storeops::PrinterManager;
using toolbox::utility_enum::OrderType;
using toolbox::utility_structs::SummaryPrintSettings;

namespace {

// Restaurant and one-item dine-in order that orderArguments and dineReceipt use by default.
const QString kRestaurant = QStringLiteral(R"({"name": "青禾小馆"})");
const QString kOrder = QStringLiteral(R"({"id": "12345", "general": {"localOrderType": "dine", "daySn": 7,
    "createdTime": 1700000000, "payment": "online"}, "consignee": {"name": "王先生"}, "table": {"number": "A1"},
    "detail": {"groups": [{"name": "g", "type": "normal", "items": [{"name": "面", "price": 12, "quantity": 1}]}],
    "accounting": {"receipt": 12}}})");
// A summary of one order; the summary test asserts the formatter gives bytes for it, while "[]" is
// rejected.
const QString kSummary = QStringLiteral(R"({"beginTime": 1699977600, "endTime": 1700063940,
    "digest": {"orderCount": 1},
    "items": [{"daySn": 1, "createdTime": 1700000000, "status": "v", "payment": "online", "accounting": {}}]})");

// Builds the basis copy counts; copies(1, 3, 1) asks for three copies of a dine-in order and one
// of the other kinds.
toolbox::utility_structs::PrintCopies copies(int order, int dine, int phone)
{
    toolbox::utility_structs::PrintCopies value;
    value.copiesCountOfOrder = order;
    value.copiesCountOfDineOrder = dine;
    value.copiesCountOfPhoneOrder = phone;
    return value;
}

// Keeps every other setting, such as width, and sets each copy count to 1: the settings a receipt
// is expected to use when a valid printer id is given.
SummaryPrintSettings oneCopy(SummaryPrintSettings settings)
{
    settings.copiesCountOfOrder = 1;
    settings.copiesCountOfDineOrder = 1;
    settings.copiesCountOfPhoneOrder = 1;
    return settings;
}

// Expected receipt bytes; comparing them with the queued bytes checks the printer's settings and
// the copy count at once.
QByteArray dineReceipt(const SummaryPrintSettings& settings)
{
    return storeops::print_cmd_formater::formatOrder(kRestaurant, kOrder, OrderType::DineOrder, settings);
}

// A dine-in order's request; the printer id as given (left out when it is undefined).
QJsonArray orderArguments(int profileId, const QJsonValue& printerId = QJsonValue::Undefined,
    const QString& order = kOrder, int type = OrderType::DineOrder)
{
    // Request id, restaurant, order, order type, profile id; the printer id is appended only when
    // defined, so the "no printer id" case sends five arguments.
    QJsonArray arguments { "js-7", kRestaurant, order, type, profileId };
    if (!printerId.isUndefined())
        arguments.append(printerId);
    return arguments;
}

class PrintOperations : public OperationsTest
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first so addProfile has a store; the target is the profile id as
        // text, the bus name completions are published to.
        OperationsTest::SetUp();
        profile = addProfile(QStringLiteral("shop"));
        ASSERT_GT(profile, 0);
        target = QString::number(profile);
    }

    // The printer ids the receipts were queued on, in order.
    QList<int> queuedPrinters() const
    {
        QList<int> ids;
        for (const QueuedReceipt& receipt : queuedReceipts())
            ids << receipt.printer.id();
        return ids;
    }

    // Enables the printer for the profile, then stores its own copy counts, which
    // getSummaryPrintSettings reads back for that printer.
    void enable(int printerId, int order, int dine, int phone)
    {
        ASSERT_TRUE(PrinterManager::enablePrinter(profile, printerId));
        toolbox::utility_structs::PrinterSettings settings;
        settings.copiesCountOfOrder = order;
        settings.copiesCountOfDineOrder = dine;
        settings.copiesCountOfPhoneOrder = phone;
        ASSERT_TRUE(PrinterManager::updatePrinterSettings(profile, printerId, settings));
    }

    int profile = -1;
    QString target;
};

} // namespace

TEST_F(PrintOperations, BasisModePrintsOnTheFirstStoredPrinter)
{
    storePrinters(2);
    // Three dine-in copies make the basis receipt differ from a one-copy receipt, as the next
    // assertion requires, so the cases can tell the two apart.
    ASSERT_TRUE(PrinterManager::setBasisPrintCopies(profile, copies(1, 3, 1)));
    const SummaryPrintSettings basis = storeops::Printer::getBasisSummaryPrintSettings(profile);
    ASSERT_NE(dineReceipt(basis), dineReceipt(oneCopy(basis)));

    struct Case
    {
        const char* name;
        QJsonValue printerId;
        SummaryPrintSettings settings;
    };
    const Case cases[] = {
        { "no printer id", QJsonValue::Undefined, basis },
        { "printer id -1", -1, basis },
        { "printer id 5", 5, oneCopy(basis) },
        { "printer id 1", 1, oneCopy(basis) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only receipts added by this case are checked, taken with mid(before).
        const int before = queuedReceipts().size();
        EXPECT_EQ(results(call("printOrder", orderArguments(profile, c.printerId))), (QJsonArray { true }));
        const QList<QueuedReceipt> queued = queuedReceipts().mid(before);
        ASSERT_EQ(queued.size(), 1);
        EXPECT_EQ(queued[0].printer.id(), 0);
        EXPECT_EQ(queued[0].bytes, dineReceipt(c.settings));
    }
}

TEST_F(PrintOperations, AdvanceModePrintsOnEveryEnabledPrinterWithOneRequestId)
{
    ASSERT_TRUE(bus->listen(target));
    storePrinters(4);
    // Advance mode with printers 0, 1 and 3 enabled and dine-in counts 2, 1 and 3; printer 2 stays
    // disabled, so three results come back and the queue order is 0, 1, 3.
    ASSERT_TRUE(
        PrinterManager::setPrinterSettingsMode(profile, toolbox::utility_enum::PrinterSettingsMode::Advance));
    enable(0, 1, 2, 1);
    enable(1, 1, 1, 1);
    enable(3, 1, 3, 1);

    EXPECT_EQ(results(call("printOrder", orderArguments(profile, -1))), (QJsonArray { true, true, true }));
    const QList<QueuedReceipt> queued = queuedReceipts();
    ASSERT_EQ(queuedPrinters(), (QList<int> { 0, 1, 3 }));
    for (const QueuedReceipt& receipt : queued) {
        EXPECT_EQ(receipt.bytes,
            dineReceipt(storeops::Printer::getSummaryPrintSettings(profile, receipt.printer.id())))
            << receipt.printer.id();
    }
    // Printers 0 and 1 differ only in dine-in copies (2 against 1), so their receipts must differ.
    EXPECT_NE(queued[0].bytes, queued[1].bytes) << "each printer prints its own count";

    LogCapture log;
    // One completion reports failure; the three messages all carry js-7 and are sorted before
    // comparison so arrival order does not matter.
    queued[0].completion(true);
    queued[1].completion(false);
    queued[2].completion(true);
    ASSERT_TRUE(bus->waitForCount(target, 3));
    QList<QPair<QString, bool>> completions;
    for (const auto& message : bus->received(target)) {
        EXPECT_EQ(message.topic(), QStringLiteral("systemPrintCompleted"));
        completions << qMakePair(message.argumentAt(0).toString(), message.argumentAt(1).toBool());
    }
    std::sort(completions.begin(), completions.end());
    EXPECT_EQ(
        completions, (QList<QPair<QString, bool>> { { "js-7", false }, { "js-7", true }, { "js-7", true } }));
    EXPECT_TRUE(log.all().contains(QStringLiteral("js-7"))) << "each completion is logged with its ids";
}

TEST_F(PrintOperations, AdvanceModeWithAPrinterIdPrintsOneCopyThereEnabledOrNot)
{
    storePrinters(3);
    ASSERT_TRUE(
        PrinterManager::setPrinterSettingsMode(profile, toolbox::utility_enum::PrinterSettingsMode::Advance));
    enable(0, 1, 1, 1);
    // Printer 2 is neither enabled nor given copies; its 80mm width must still reach the receipt
    // printed there by id.
    ASSERT_TRUE(PrinterManager::updatePrinterWidth(2, QStringLiteral("80mm")));

    EXPECT_EQ(results(call("printOrder", orderArguments(profile, 2))), (QJsonArray { true }));
    ASSERT_EQ(queuedPrinters(), QList<int> { 2 });
    const SummaryPrintSettings settings = oneCopy(storeops::Printer::getSummaryPrintSettings(profile, 2));
    EXPECT_EQ(settings.width, QStringLiteral("80mm"));
    EXPECT_EQ(queuedReceipts()[0].bytes, dineReceipt(settings));

    // No enabled printer and no printer id: nothing to try.
    ASSERT_TRUE(PrinterManager::disablePrinter(profile, 0));
    // With printer 0 disabled and no printer id, the answer has no results and the single earlier
    // receipt is all that was queued.
    EXPECT_TRUE(results(call("printOrder", orderArguments(profile))).isEmpty());
    EXPECT_EQ(queuedReceipts().size(), 1);
}

TEST_F(PrintOperations, APrinterIdThatIsNoNumberIsLoggedAndLeftOut)
{
    storePrinters(2);
    LogCapture log;
    // An id that is no number is logged as 0 and dropped, so the receipt goes to printer 0 with
    // the basis settings, not one copy.
    EXPECT_EQ(results(call("printOrder", orderArguments(profile, "x"))), (QJsonArray { true }));
    EXPECT_TRUE(log.all().contains(QStringLiteral("get printer id failed: 0"))) << log.all().toStdString();
    ASSERT_EQ(queuedPrinters(), QList<int> { 0 });
    EXPECT_EQ(
        queuedReceipts()[0].bytes, dineReceipt(storeops::Printer::getBasisSummaryPrintSettings(profile)));
}

TEST_F(PrintOperations, RefusedPrintsQueueAndPublishNothing)
{
    ASSERT_TRUE(bus->listen(target));
    struct Case
    {
        const char* name;
        QJsonArray arguments;
        const char* logged; // a text of the log, or null
    };
    // Each case is answered false under the same request id and leaves its own text in the log.
    const Case cases[] = {
        { "unknown profile", orderArguments(99, -1), "get profile failed: 99" },
        { "profile id no number", QJsonArray { "js-7", kRestaurant, kOrder, 1, "p" },
            "get profile id failed: 0" },
        { "no profile id", QJsonArray { "js-7", kRestaurant, kOrder, 1 }, "get profile id failed: 0" },
        { "order the formatter rejects", orderArguments(profile, -1, QStringLiteral("not json")),
            "format print cmd failed" },
        { "order type 3", orderArguments(profile, -1, kOrder, 3), "format print cmd failed" },
        { "order type -1", orderArguments(profile, -1, kOrder, -1), "format print cmd failed" },
    };
    storePrinters(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const QJsonObject answer = call("printOrder", c.arguments);
        EXPECT_EQ(answer.value("id").toString(), kRequestId);
        EXPECT_EQ(results(answer), (QJsonArray { false }));
        EXPECT_TRUE(log.all().contains(QString::fromUtf8(c.logged))) << log.all().toStdString();
    }
    // Refused orders queue nothing, and after settle no completion was published, unlike the
    // summary failures below.
    EXPECT_TRUE(queuedReceipts().isEmpty());
    bus->settle(target);
    EXPECT_TRUE(bus->received(target).isEmpty());
}

// A request whose caller gives up before the reply could reach it ("answerBy", on the machine's monotonic
// clock) queues no receipt: the caller has told the page "not printed" already, so the receipt must not
// print. One with time left queues as any other.
TEST_F(PrintOperations, NoReceiptIsQueuedForACallerThatGaveUp)
{
    storePrinters(1);
    struct Case
    {
        const char* name;
        const char* method;
        QJsonArray arguments;
        std::chrono::milliseconds answerIn; // from now
        QJsonArray results; // none: the request was not run
        bool queued;
    };
    // Summary request: request id js-8, restaurant, summary, profile id.
    const QJsonArray summary { "js-8", kRestaurant, kSummary, profile };
    // answerBy in the past: the request is not run and has no results; 500 ms: it runs, answers
    // false and queues nothing; 60 s: it is answered true and queues one receipt.
    const Case cases[] = {
        { "order, caller gone", "printOrder", orderArguments(profile, -1), -1s, {}, false },
        { "order, reply too late", "printOrder", orderArguments(profile, -1), 500ms, { false }, false },
        { "order, caller waits", "printOrder", orderArguments(profile, -1), 60s, { true }, true },
        { "summary, caller gone", "printSummary", summary, -1s, {}, false },
        { "summary, caller waits", "printSummary", summary, 60s, { true }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = queuedReceipts().size();
        QJsonObject request { { "id", kRequestId }, { "method", c.method }, { "parameters", c.arguments } };
        // answerBy is milliseconds of steady_clock since its epoch, sent as a JSON number; with
        // now at 1,000,000 ms and answerIn -1 s it is 999,000.
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        request.insert("answerBy", static_cast<double>((now + c.answerIn).count()));
        // The raw request text goes straight to requeset, so answerBy can be added to it.
        const QJsonObject answer = jsonObject(
            requeset(*handler, QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))));
        EXPECT_EQ(results(answer), c.results);
        EXPECT_EQ(queuedReceipts().size() - before, c.queued ? 1 : 0);
    }
}

TEST_F(PrintOperations, NoStoredPrinterNoOrder)
{
    LogCapture log;
    // No printer is stored, so the order is refused with that log line.
    EXPECT_EQ(results(call("printOrder", orderArguments(profile))), (QJsonArray { false }));
    EXPECT_TRUE(log.all().contains(QStringLiteral("printer info list is empty")));
    EXPECT_TRUE(queuedReceipts().isEmpty());
}

TEST_F(PrintOperations, SummariesPrintOnTheFirstStoredPrinterInOneCopy)
{
    ASSERT_TRUE(bus->listen(target));
    storePrinters(2);
    ASSERT_TRUE(
        PrinterManager::setPrinterSettingsMode(profile, toolbox::utility_enum::PrinterSettingsMode::Advance));
    // Printer 1 is enabled with three copies and the request names printer 2, yet the summary is
    // expected on printer 0, formatted for the first stored printer.
    enable(1, 3, 3, 3);

    EXPECT_EQ(
        results(call("printSummary", { "js-9", kRestaurant, kSummary, profile, 2 })), (QJsonArray { true }));
    ASSERT_EQ(queuedPrinters(), QList<int> { 0 });
    const QByteArray expected = storeops::print_cmd_formater::formatSummary(
        kRestaurant, kSummary, PrinterManager::printerInfoList().first());
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(queuedReceipts()[0].bytes, expected);
    queuedReceipts()[0].completion(true);
    ASSERT_TRUE(bus->waitForCount(target, 1));
    EXPECT_EQ(bus->received(target)[0].argumentAt(0).toString(), QStringLiteral("js-9"));
    EXPECT_TRUE(bus->received(target)[0].argumentAt(1).toBool());
}

TEST_F(PrintOperations, SummaryFailuresArePublishedAtOnce)
{
    ASSERT_TRUE(bus->listen(target));
    // No stored printer.
    EXPECT_EQ(
        results(call("printSummary", { "js-1", kRestaurant, kSummary, profile })), (QJsonArray { false }));
    ASSERT_TRUE(bus->waitForCount(target, 1));
    // A summary the formatter rejects.
    storePrinters(1);
    // The formatter rejects "[]", and the failure is published.
    EXPECT_EQ(results(call("printSummary", { "js-2", kRestaurant, "[]", profile })), (QJsonArray { false }));
    ASSERT_TRUE(bus->waitForCount(target, 2));
    // No profile id: nothing to publish to.
    EXPECT_EQ(results(call("printSummary", { "js-3", kRestaurant, kSummary, "x" })), (QJsonArray { false }));
    bus->settle(target);

    QStringList published;
    for (const auto& message : bus->received(target)) {
        EXPECT_EQ(message.topic(), QStringLiteral("systemPrintCompleted"));
        EXPECT_FALSE(message.argumentAt(1).toBool());
        published << message.argumentAt(0).toString();
    }
    published.sort();
    EXPECT_EQ(published, (QStringList { "js-1", "js-2" }));
    EXPECT_TRUE(queuedReceipts().isEmpty());
}

// At the agent's end the print queue fails what is left after the bus's context is gone: those completions
// send nothing and must not fail.
TEST_F(PrintOperations, CompletionsAfterTheBusIsGonePublishNothing)
{
    ASSERT_TRUE(bus->listen(target));
    storePrinters(1);
    ASSERT_EQ(results(call("printOrder", orderArguments(profile))), (QJsonArray { true }));
    // The completion is copied out before Postway is reset; both it and a direct
    // printOrderCallBack must then publish nothing within 500 ms.
    const auto completion = queuedReceipts()[0].completion;
    PostwayNameSpace::Postway::Init(nullptr);
    completion(false);
    storeops::utility::printOrderCallBack(profile, QStringLiteral("direct"), true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(bus->received(target).isEmpty());
}

// Customers' notes may hold any text, here about 100 KB of notes that each hold brackets nested a thousand
// deep around a line break and a login key: the request is logged without the key, no longer than it is,
// and with little memory.
TEST_F(PrintOperations, AnOrderOfDeepBracketsIsLoggedAtItsOwnSize)
{
    storePrinters(1);
    const QString secret = QStringLiteral("KEY-IN-ORDER");
    // Each note is 2,024 characters: 1,000 brackets on each side of the key object and a line
    // break. Fifty of them make about 101 KB of notes.
    const QString nested = QString(1000, QLatin1Char('[')) + QStringLiteral("{\"ksid\":\"%1\"}\n").arg(secret)
        + QString(1000, QLatin1Char(']'));
    QJsonObject orderRecord = QJsonDocument::fromJson(kOrder.toUtf8()).object();
    QJsonArray notes;
    for (int i = 0; i < 50; ++i)
        notes.append(nested);
    orderRecord.insert(QStringLiteral("notes"), notes);
    const QString order = QString::fromUtf8(QJsonDocument(orderRecord).toJson(QJsonDocument::Compact));
    const QJsonArray arguments = orderArguments(profile, QJsonValue::Undefined, order);
    const QString request = requestText(QStringLiteral("printOrder"), arguments);

    ThriftHandler::OperationTable::Entry entry;
    ASSERT_TRUE(ThriftHandler::OperationTable::get().find(QStringLiteral("printOrder"), entry));
    // Logging runs in an address space of 64 bytes per request character plus 64 MiB; the lambda
    // returns 0 only when the logged text is no longer than the request and lacks the key.
    ASSERT_TRUE(testsupport::ranInSmallAddressSpace(
        64 * static_cast<std::size_t>(request.size()) + (64 << 20), [&request, &entry, &secret] {
            const QString logged = ThriftHandler::loggedRequest(request, entry.loggedAs);
            return logged.size() <= request.size() && !logged.contains(secret) ? 0 : 1;
        }));

    LogCapture log;
    EXPECT_EQ(call(QStringLiteral("printOrder"), arguments).value("id").toString(), kRequestId);
    const QStringList entries = log.entries();
    // The request's own log entry, found by its text, may exceed the request by less than 1,000
    // characters.
    const auto requestEntry = std::find_if(entries.begin(), entries.end(),
        [](const QString& entry) { return entry.contains(QStringLiteral("ServiceHandler::requeset")); });
    ASSERT_NE(requestEntry, entries.end());
    EXPECT_LT(requestEntry->size(), request.size() + 1000);
    EXPECT_FALSE(log.all().contains(secret));
}

// A customer's note of "\u005C" and "u005C" repeated, which reads as a backslash and the rest of the chain
// level after level: the request is logged without the key and with memory in proportion to it, up to the
// largest order accepted.
TEST_F(PrintOperations, AnOrderHoldingAnEscapeChainIsLoggedInLittleMemory)
{
    const QString secret = QStringLiteral("KEY-IN-ORDER");
    ThriftHandler::OperationTable::Entry entry;
    ASSERT_TRUE(ThriftHandler::OperationTable::get().find(QStringLiteral("printOrder"), entry));
    for (const int size : { 64 << 10, 1 << 20 }) {
        SCOPED_TRACE(size);
        const QString chain = QStringLiteral("\\u005C") + QStringLiteral("u005C").repeated(size / 5);
        QJsonObject orderRecord = QJsonDocument::fromJson(kOrder.toUtf8()).object();
        orderRecord.insert(QStringLiteral("notes"),
            QJsonArray { QStringLiteral("{\"ksid\":\"%1\"} ").arg(secret) + chain, chain });
        const QString order = QString::fromUtf8(QJsonDocument(orderRecord).toJson(QJsonDocument::Compact));
        const QString request = requestText(QStringLiteral("printOrder"), orderArguments(profile, 1, order));
        EXPECT_TRUE(testsupport::ranInSmallAddressSpace(
            64 * static_cast<std::size_t>(request.size()) + (64 << 20), [&request, &entry, &secret] {
                const QString logged = ThriftHandler::loggedRequest(request, entry.loggedAs);
                // The logged text may exceed the request by up to 64 characters here, and must not
                // hold the key.
                return logged.size() <= request.size() + 64 && !logged.contains(secret) ? 0 : 1;
            }));
    }
}
