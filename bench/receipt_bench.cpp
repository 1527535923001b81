// Receipts per second of the agent's formatter: a 30-item order with additions on both paper widths,
// and a summary of 200 orders. The target is at least ten times a JavaScript ESC/POS encoder building
// the same receipt in the page; nothing here asserts a time.
#include "storeops/print_cmd_formater.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject item(const QString& name, double price, int quantity)
{
    return QJsonObject { { "name", name }, { "price", price }, { "quantity", quantity } };
}

QString orderOfThirtyItems()
{
    QJsonArray items;
    for (int i = 0; i < 30; ++i) {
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
    return QString::fromUtf8(QJsonDocument(order).toJson(QJsonDocument::Compact));
}

QString summaryOfTwoHundredOrders()
{
    QJsonArray orders;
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

const QString restaurant = QStringLiteral(R"({"name": "青禾小馆"})");

void countReceipts(benchmark::State& state)
{
    state.counters["receipts/s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void formatOrder(benchmark::State& state, const char* width)
{
    const QString order = orderOfThirtyItems();
    toolbox::utility_structs::SummaryPrintSettings settings;
    settings.width = QString::fromLatin1(width);
    for (auto _ : state) {
        const QByteArray receipt = storeops::print_cmd_formater::formatOrder(
            restaurant, order, toolbox::utility_enum::OrderType::Order, settings);
        if (receipt.isEmpty())
            state.SkipWithError("no receipt");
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

} // namespace

BENCHMARK_CAPTURE(formatOrder, thirtyItems58mm, "58mm");
BENCHMARK_CAPTURE(formatOrder, thirtyItems80mm, "80mm");
BENCHMARK(formatSummary)->Name("formatSummary/twoHundredOrders80mm");
