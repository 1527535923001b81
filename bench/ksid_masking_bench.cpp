// The login key's masking on the texts the programs log, per character, beside the masking of commit 3f68920
// (built from that commit by bench/ksid_masking_bench.sh) and a plain copy of the same text, in one run: a
// request carrying a profile record, and at sizes from 1 KiB to 8 MiB an order request of ordinary notes
// with a key and without one, one of Chinese notes, one whose order is items of short members as the
// merchant's page sends them (an escaped quote every few characters), an order whose notes nest brackets a
// thousand deep, and an order holding one "\u005C" chain (deeper than the masking reads, spelling nothing
// but backslashes). A mebibyte escaped ten times over inside strings, with a key at its bottom, is held
// back from the key on. Each row's "per_char" is the time a character costs; nothing here asserts a time.
// Under callgrind each run of a row writes out its own instruction counts, which the script divides by the
// run's maskings and characters.
#include <replaced_masking/ksid_blanking.h>
#include <toolbox/ksid_blanking.h>

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <valgrind/callgrind.h>

#include <map>

namespace {

const QString kKey = QStringLiteral("S3cr3tKey");

// A request as the programs write it to the bus and the log: indented JSON with an id, a method and the
// parameters.
QString requestText(const QString& method, const QJsonArray& parameters)
{
    const QJsonObject request { { "id", QUuid::createUuid().toString() }, { "method", method },
        { "parameters", parameters } };
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Indented));
}

// The request is as long as it is (214 characters): the size is not used.
QString profileRequest(int)
{
    return requestText(QStringLiteral("addProfile"),
        { QStringLiteral(
            R"({"id": 3, "username": "merchant", "ksid": "S3cr3tKey", "mobile": "13800138000"})") });
}

// A printOrder request whose order holds notes of about `size` characters in all, and a login key when
// `keyed`.
QString orderRequest(int size, const QString& note, bool keyed)
{
    QJsonArray notes;
    for (int written = 0; written < size; written += note.size())
        notes.append(note);
    QJsonObject order { { "id", "12345" }, { "notes", notes } };
    if (keyed)
        order.insert(QStringLiteral("ksid"), kKey);
    const QString orderText = QString::fromUtf8(QJsonDocument(order).toJson(QJsonDocument::Compact));
    return requestText(QStringLiteral("printOrder"), { QStringLiteral("js-7"), orderText, 1, 3 });
}

const QString kNote = QStringLiteral("Two bowls of noodles, no chili; ring twice at the back door.");

QString ordinaryOrder(int size)
{
    return orderRequest(size, kNote, true);
}

QString orderWithoutKey(int size)
{
    return orderRequest(size, kNote, false);
}

// Notes as most of the programs' orders hold them: Chinese, with a key.
QString chineseOrder(int size)
{
    return orderRequest(size, QStringLiteral("两碗牛肉面，不要辣；到了请敲后门两下。备注：多放葱花。"), true);
}

// An order as the merchant's page sends it: the key, the customer, and items of short members, most of them
// strings, so that the request's text holds an escaped quote every few characters.
QString itemsOrder(int size)
{
    const QJsonObject item { { "sku", "SKU-10023" }, { "name", "牛肉面" }, { "size", "大份" },
        { "price", 28.5 }, { "count", 2 }, { "remark", "不要辣，多放葱花" }, { "packed", true } };
    const int itemSize = static_cast<int>(QJsonDocument(item).toJson(QJsonDocument::Compact).size());
    QJsonArray items;
    for (int written = 0; written < size; written += itemSize)
        items.append(item);
    const QJsonObject customer { { "name", "张先生" }, { "mobile", "13800138000" },
        { "address", "幸福路 12 号 3 单元 501" } };
    const QJsonObject order { { "orderNo", "202612160001" }, { "ksid", kKey }, { "customer", customer },
        { "items", items }, { "total", 57 }, { "paid", true } };
    const QString orderText = QString::fromUtf8(QJsonDocument(order).toJson(QJsonDocument::Compact));
    return requestText(QStringLiteral("printOrder"), { QStringLiteral("js-7"), orderText, 1, 3 });
}

// Notes of brackets nested up to a thousand deep around a key and a line break.
QString deepOrder(int size)
{
    const int depth = std::min(1000, size / 8);
    return orderRequest(size,
        QString(depth, QLatin1Char('[')) + QStringLiteral("{\"ksid\":\"%1\"}\n").arg(kKey)
            + QString(depth, QLatin1Char(']')),
        true);
}

// "\u005C" spells a backslash with one backslash: every reading of the escapes leaves a chain.
QString chainOrder(int size)
{
    return orderRequest(size, QStringLiteral("\\u005C") + QStringLiteral("u005C").repeated(size / 5), true);
}

QString escapedTenTimes(int size)
{
    QString text = QString(size, QLatin1Char('n')) + QStringLiteral(" ksid=S3cr3tKey");
    for (int level = 0; level < 10; ++level)
        text = QString::fromUtf8(QJsonDocument(QJsonObject { { "a", text } }).toJson(QJsonDocument::Compact));
    return text;
}

using TextOfSize = QString (*)(int);

// Texts are made once per kind and size: the runs of the three rows measure the same text.
const QString& textOf(TextOfSize make, int size)
{
    static std::map<std::pair<TextOfSize, int>, QString> made;
    const auto key = std::make_pair(make, size);
    auto found = made.find(key);
    if (found == made.end())
        found = made.emplace(key, make(size)).first;
    return found->second;
}

void countCharacters(benchmark::State& state, const QString& text)
{
    const auto characters = static_cast<double>(state.iterations()) * text.size();
    state.counters["chars"] = static_cast<double>(text.size());
    state.counters["per_char"]
        = benchmark::Counter(characters, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Under callgrind, the instructions of one run of a row's loop, written out when it ends: the last run's
// are those of the iterations Google Benchmark reports. Each run masks its text once before it counts, so
// that no count holds what a process's first masking sets up (the dynamic linker's binding of the library
// functions it calls, its buffers): under callgrind that first call is slow enough for Google Benchmark to
// report a first run of one iteration.
class CountedRun
{
public:
    CountedRun() { CALLGRIND_ZERO_STATS; }
    ~CountedRun() { CALLGRIND_DUMP_STATS; }
    CountedRun(const CountedRun&) = delete;
    CountedRun& operator=(const CountedRun&) = delete;
};

void masked(benchmark::State& state, TextOfSize make)
{
    const QString& text = textOf(make, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(toolbox::blankKsid(text));
    {
        const CountedRun counted;
        for (auto _ : state)
            benchmark::DoNotOptimize(toolbox::blankKsid(text));
    }
    countCharacters(state, text);
}

void maskedAsBefore(benchmark::State& state, TextOfSize make)
{
    const QString& text = textOf(make, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(replaced_masking::maskKsid(text, replaced_masking::KsidMasking::Blank));
    {
        const CountedRun counted;
        for (auto _ : state)
            benchmark::DoNotOptimize(replaced_masking::maskKsid(text, replaced_masking::KsidMasking::Blank));
    }
    countCharacters(state, text);
}

void copied(benchmark::State& state, TextOfSize make)
{
    const QString& text = textOf(make, static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QString(text.constData(), text.size()));
    countCharacters(state, text);
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    for (const int size : { 1 << 10, 16 << 10, 100 << 10, 256 << 10, 1 << 20, 2 << 20, 4 << 20, 8 << 20 })
        benchmark->Arg(size);
    benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(masked, ProfileRequest, profileRequest)->Arg(0);
BENCHMARK_CAPTURE(maskedAsBefore, ProfileRequest, profileRequest)->Arg(0);
BENCHMARK_CAPTURE(masked, Order, ordinaryOrder)->Apply(sizes);
BENCHMARK_CAPTURE(maskedAsBefore, Order, ordinaryOrder)->Apply(sizes);
BENCHMARK_CAPTURE(copied, Order, ordinaryOrder)->Apply(sizes);
BENCHMARK_CAPTURE(masked, OrderWithoutKey, orderWithoutKey)->Apply(sizes);
BENCHMARK_CAPTURE(maskedAsBefore, OrderWithoutKey, orderWithoutKey)->Apply(sizes);
BENCHMARK_CAPTURE(masked, ItemsOrder, itemsOrder)->Apply(sizes);
BENCHMARK_CAPTURE(maskedAsBefore, ItemsOrder, itemsOrder)->Apply(sizes);
BENCHMARK_CAPTURE(masked, ChineseOrder, chineseOrder)->Apply(sizes);
BENCHMARK_CAPTURE(maskedAsBefore, ChineseOrder, chineseOrder)->Apply(sizes);
BENCHMARK_CAPTURE(masked, DeepOrder, deepOrder)->Apply(sizes);
BENCHMARK_CAPTURE(maskedAsBefore, DeepOrder, deepOrder)->Apply(sizes);
BENCHMARK_CAPTURE(masked, ChainOrder, chainOrder)->Apply(sizes);
// The masking of 3f68920 reads a chain once for each of its levels, so its time grows with the square of
// the chain's length: it is measured on the small ones only.
BENCHMARK_CAPTURE(maskedAsBefore, ChainOrder, chainOrder)
    ->Arg(1 << 10)
    ->Arg(16 << 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(masked, EscapedTenTimes, escapedTenTimes)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(maskedAsBefore, EscapedTenTimes, escapedTenTimes)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);

} // namespace
