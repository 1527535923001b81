// Characters per second of the login key's masking on the texts the programs log: a request carrying a
// profile record, an order of about 100 KB whose notes nest brackets a thousand deep, a mebibyte of text
// escaped ten times over inside strings (deeper than the masking reads: held back), and the largest order
// accepted (a mebibyte) of ordinary notes and of one "\u005C" chain, each beside a plain copy of the same
// text. The masking reads a text at most six times a round, in at most four rounds; nothing here asserts a
// time.
#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/ksid_blanking.h>

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString requestText(const QString& method, const QVariantList& arguments)
{
    toolbox::ipc_define::RequestMsg request(method);
    for (const QVariant& argument : arguments)
        request.addArgument(argument);
    return request.toString();
}

QString profileRequest()
{
    return requestText(QStringLiteral("addProfile"),
        { QStringLiteral(
            R"({"id": 3, "username": "merchant", "ksid": "S3cr3tKey", "mobile": "13800138000"})") });
}

QString deepOrderRequest()
{
    const QString nested = QString(1000, QLatin1Char('[')) + QStringLiteral("{\"ksid\":\"S3cr3tKey\"}\n")
        + QString(1000, QLatin1Char(']'));
    QJsonArray notes;
    for (int i = 0; i < 50; ++i)
        notes.append(nested);
    const QString order = QString::fromUtf8(
        QJsonDocument(QJsonObject { { "id", "12345" }, { "notes", notes } }).toJson(QJsonDocument::Compact));
    return requestText(QStringLiteral("printOrder"), { QStringLiteral("js-7"), order, 1, 3 });
}

QString escapedTenTimes()
{
    QString text = QString(1 << 20, QLatin1Char('n')) + QStringLiteral(" ksid=S3cr3tKey");
    for (int level = 0; level < 10; ++level)
        text = QString::fromUtf8(QJsonDocument(QJsonObject { { "a", text } }).toJson(QJsonDocument::Compact));
    return text;
}

// A printOrder request whose order holds a login key and notes of about a mebibyte in all.
QString mebibyteOrderRequest(const QString& note)
{
    QJsonArray notes;
    for (int written = 0; written < (1 << 20); written += note.size())
        notes.append(note);
    const QString order = QString::fromUtf8(QJsonDocument(
        QJsonObject { { "id", "12345" }, { "ksid", "S3cr3tKey" },
            { "notes", notes } }).toJson(QJsonDocument::Compact));
    return requestText(QStringLiteral("printOrder"), { QStringLiteral("js-7"), order, 1, 3 });
}

QString ordinaryOrder()
{
    return mebibyteOrderRequest(
        QStringLiteral("Two bowls of noodles, no chili; ring twice at the back door."));
}

// "\u005C" spells a backslash with one backslash: every reading of the escapes leaves a chain.
QString chainOrder()
{
    return mebibyteOrderRequest(QStringLiteral("\\u005C") + QStringLiteral("u005C").repeated((1 << 20) / 5));
}

void copyText(benchmark::State& state, const QString& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QString(text.constData(), text.size()));
    state.SetItemsProcessed(state.iterations() * text.size());
}

void maskText(benchmark::State& state, const QString& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(toolbox::blankKsid(text));
    state.SetItemsProcessed(state.iterations() * text.size());
}

void BM_ProfileRequest(benchmark::State& state)
{
    maskText(state, profileRequest());
}
BENCHMARK(BM_ProfileRequest);

void BM_DeepOrderRequest(benchmark::State& state)
{
    maskText(state, deepOrderRequest());
}
BENCHMARK(BM_DeepOrderRequest)->Unit(benchmark::kMillisecond);

void BM_MebibyteEscapedTenTimes(benchmark::State& state)
{
    maskText(state, escapedTenTimes());
}
BENCHMARK(BM_MebibyteEscapedTenTimes)->Unit(benchmark::kMillisecond);

void BM_MebibyteOrder(benchmark::State& state)
{
    maskText(state, ordinaryOrder());
}
BENCHMARK(BM_MebibyteOrder)->Unit(benchmark::kMillisecond);

void BM_MebibyteOrderCopied(benchmark::State& state)
{
    copyText(state, ordinaryOrder());
}
BENCHMARK(BM_MebibyteOrderCopied)->Unit(benchmark::kMillisecond);

void BM_MebibyteChain(benchmark::State& state)
{
    maskText(state, chainOrder());
}
BENCHMARK(BM_MebibyteChain)->Unit(benchmark::kMillisecond);

void BM_MebibyteChainCopied(benchmark::State& state)
{
    copyText(state, chainOrder());
}
BENCHMARK(BM_MebibyteChainCopied)->Unit(benchmark::kMillisecond);

} // namespace
