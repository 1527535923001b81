// Characters per second of the login key's masking on the texts the programs log: a request carrying a
// profile record, an order of about 100 KB whose notes nest brackets a thousand deep, and a mebibyte of
// text escaped ten times over inside strings. The masking reads each text once per level of escaping;
// nothing here asserts a time.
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

} // namespace
