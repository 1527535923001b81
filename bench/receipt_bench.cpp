// Receipts per second of the agent's formatter: a 30-item order with additions on both paper widths,
// and a summary of 200 orders, through the Qt layer and through the library's C entry points alone, so
// that the Qt layer's share shows. The target for the order is at least twenty times a JavaScript
// ESC/POS encoder building a receipt of the same size; nothing here asserts a time.
#include "receipt/receipt_entry.h"
#include "storeops/print_cmd_formater.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One name/price/quantity object, used both for dishes and for their additions.
QJsonObject item(const QString& name, double price, int quantity)
{
    return QJsonObject { { "name", name }, { "price", price }, { "quantity", quantity } };
}

// Thirty dishes whose names differ by index, each with the same two additions, in one group of one
// bag; serialized compactly so the text matches what a server would send.
QString orderOfThirtyItems()
{
    QJsonArray items;
    for (int i = 0; i < 30; ++i) {
        // Price rises by one per dish and quantity cycles 1, 2, 3: dish 4 costs 22.5 with quantity
        // 2.
        QJsonObject dish = item(QStringLiteral("招牌红烧牛肉面 %1 号").arg(i), 18.5 + i, 1 + i % 3);
        dish.insert("additions",
            QJsonArray { item(QStringLiteral("加蛋"), 2, 1), item(QStringLiteral("加面"), 3, 1) });
        items.append(dish);
    }
    const QJsonObject order {
        { "id", "202311150000123" },
        { "general",
            QJsonObject { { "daySn", 123 }, { "createdTime", 1700000000 }, { "payment", "online" },
                { "remark", QStringLiteral("少辣，多放香菜") } } },
        { "consignee",
            QJsonObject { { "name", QStringLiteral("王先生") }, { "address", QStringLiteral("人民路1号") },
                { "phones", QJsonArray { "13812345678" } } } },
        { "detail",
            QJsonObject { { "groups",
                              QJsonArray { QJsonObject { { "name", QStringLiteral("1号袋") },
                                  { "type", "normal" }, { "items", items } } } },
                { "accounting", QJsonObject { { "receivable", 900 }, { "receipt", 880.5 } } } } },
    };
    // Compact JSON, decoded from UTF-8 so the Chinese texts survive into the QString.
    return QString::fromUtf8(QJsonDocument(order).toJson(QJsonDocument::Compact));
}

QString summaryOfTwoHundredOrders()
{
    QJsonArray orders;
    // Order ids run 1000 to 1199 and daySn 1 to 200, created one minute apart; odd i pays online,
    // even i in cash.
    for (int i = 0; i < 200; ++i) {
        orders.append(QJsonObject {
            { "orderId", QString::number(1000 + i) },
            { "daySn", i + 1 },
            { "createdTime", 1700000000 + i * 60 },
            { "status", "valid" },
            { "payment", i % 2 ? "online" : "cash" },
            { "accounting", QJsonObject { { "receivable", 30.5 + i }, { "receipt", 28 + i } } },
        });
    }
    // The digest totals are literals, independent of the orders built above.
    const QJsonObject summary {
        { "beginTime", 1699977600 },
        { "endTime", 1700063940 },
        { "digest",
            QJsonObject { { "orderCount", 200 }, { "validOrderCount", 200 }, { "receivable", 26000 },
                { "discount", -500 }, { "receipt", 25500 } } },
        { "items", orders },
    };
    return QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact));
}

// One restaurant text for every benchmark, both the Qt and the C-entry variants.
const QString restaurant = QStringLiteral(R"({"name": "青禾小馆"})");

// kIsRate divides the iteration count by the elapsed time, so the counter reads receipts per
// second.
void countReceipts(benchmark::State& state)
{
    state.counters["receipts/s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void formatOrder(benchmark::State& state, const char* width)
{
    // Built once before the loop, so only the formatting itself is timed.
    const QString order = orderOfThirtyItems();
    toolbox::utility_structs::SummaryPrintSettings settings;
    settings.width = QString::fromLatin1(width);
    for (auto _ : state) {
        const QByteArray receipt = storeops::print_cmd_formater::formatOrder(
            restaurant, order, toolbox::utility_enum::OrderType::Order, settings);
        // Marks the run as failed; the benchmark loop then stops instead of timing empty results.
        if (receipt.isEmpty())
            state.SkipWithError("no receipt");
        // Keeps the result observable so the call cannot be optimised away.
        benchmark::DoNotOptimize(receipt.constData());
    }
    countReceipts(state);
}

void formatSummary(benchmark::State& state)
{
    const QString summary = summaryOfTwoHundredOrders();
    toolbox::utility_structs::PrinterInfo printer;
    printer.setWidth(QStringLiteral("80mm"));
    for (auto _ : state) {
        const QByteArray receipt = storeops::print_cmd_formater::formatSummary(restaurant, summary, printer);
        if (receipt.isEmpty())
            state.SkipWithError("no receipt");
        benchmark::DoNotOptimize(receipt.constData());
    }
    countReceipts(state);
}

using ReceiptEntry = int (*)(char**, std::size_t*, const char*, const char*, const char*);

// The same texts straight into the library, with the settings text the Qt layer would build.
void receiptEntry(benchmark::State& state, ReceiptEntry entry, const QString& input, const char* settings)
{
    // Converted to UTF-8 once, outside the loop, so the timed part is the C call and the free
    // alone.
    const QByteArray restaurantText = restaurant.toUtf8();
    const QByteArray inputText = input.toUtf8();
    for (auto _ : state) {
        // Out-parameters reset each iteration; receipt_free runs every time, also after a failed
        // call, with the pointer still null then.
        char* bytes = nullptr;
        std::size_t length = 0;
        if (entry(&bytes, &length, restaurantText.constData(), inputText.constData(), settings) != 0)
            state.SkipWithError("no receipt");
        benchmark::DoNotOptimize(bytes);
        receipt_free(&bytes);
    }
    countReceipts(state);
}

void formatOrderEntry(benchmark::State& state, const char* settings)
{
    receiptEntry(state, receipt_format_order, orderOfThirtyItems(), settings);
}

void formatSummaryEntry(benchmark::State& state)
{
    // The summary settings are fixed: one copy on 80 mm paper.
    receiptEntry(state, receipt_format_summary, summaryOfTwoHundredOrders(),
        R"({"number_of_copies": 1, "width": "80mm"})");
}

} // namespace

// Each capture passes its width string to formatOrder and names the run after it.
BENCHMARK_CAPTURE(formatOrder, thirtyItems58mm, "58mm");
BENCHMARK_CAPTURE(formatOrder, thirtyItems80mm, "80mm");
// Named explicitly so the report lines up with the capture-named runs.
BENCHMARK(formatSummary)->Name("formatSummary/twoHundredOrders80mm");
// The two raw literals concatenate into one settings JSON, the text the Qt layer would build for
// this width.
BENCHMARK_CAPTURE(formatOrderEntry, thirtyItems58mm,
    R"({"isPrintBarcodeEnabled": true, "lines_between_copies": "middle", "number_of_copies": 1,)"
    R"( "style": "normal", "width": "58mm"})");
BENCHMARK_CAPTURE(formatOrderEntry, thirtyItems80mm,
    R"({"isPrintBarcodeEnabled": true, "lines_between_copies": "middle", "number_of_copies": 1,)"
    R"( "style": "normal", "width": "80mm"})");
BENCHMARK(formatSummaryEntry)->Name("formatSummaryEntry/twoHundredOrders80mm");
