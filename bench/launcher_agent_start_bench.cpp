// How soon the launcher goes on once the agent it started holds its mutex: the launcher's start of the
// agent made by launcher_agent_call_probe in a program folder of its own, beside the probe's stand-in agent
// that takes the mutex at once and records when. A launcher that slept out its whole second per start
// would show about a second here; one that looks every 10 ms shows a few of its looks. Nothing here asserts
// a time.
#include "sample_median.h"

#include <testsupport/hang_bound.h>
#include <toolbox/process.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <signal.h>

namespace {

std::vector<double>& samples()
{
    static std::vector<double> all;
    return all;
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Milliseconds from the stand-in holding its mutex to the launcher going on; none when the launcher did not
// go on with the stand-in holding it.
std::optional<double> noticedAfterMsOnce()
{
    QTemporaryDir folder;
    const QString probe = folder.filePath(QStringLiteral("agent_call_probe"));
    for (const QString& copy : { probe, folder.filePath(QStringLiteral("kivra_agent")) }) {
        if (!QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/launcher_agent_call_probe"), copy))
            return std::nullopt;
    }
    QProcess call;
    call.setStandardErrorFile(QProcess::nullDevice());
    call.start(probe, { QStringLiteral("ensureAgentRunning") });
    const bool ended = call.waitForFinished(testsupport::kHangBoundMs);
    const QStringList answer = QString::fromUtf8(call.readAllStandardOutput()).split(QLatin1Char(' '));
    const QStringList held = readLines(folder.filePath(QStringLiteral("agent_held")));
    QFile(folder.filePath(QStringLiteral("agent_release"))).open(QIODevice::WriteOnly);
    if (held.size() == 2) {
        const QDeadlineTimer bound(testsupport::kHangBoundMs);
        while (::kill(held[1].toInt(), 0) == 0 && !bound.hasExpired())
            QThread::msleep(5);
    }
    if (!ended || answer.size() != 2 || answer[0] != QLatin1String("true") || held.size() != 2)
        return std::nullopt;
    return answer[1].trimmed().toLongLong() - held[0].toLongLong();
}

void BM_LauncherNoticesTheStartedAgent(benchmark::State& state)
{
    for (auto _ : state) {
        const std::optional<double> ms = noticedAfterMsOnce();
        if (!ms) {
            state.SkipWithError("the launcher did not go on with the stand-in holding its mutex");
            break;
        }
        // The launcher may see the mutex a moment before the stand-in reads the clock.
        state.SetIterationTime(std::max(*ms, 0.0) / 1000);
        samples().push_back(*ms);
    }
}

BENCHMARK(BM_LauncherNoticesTheStartedAgent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "median from the agent holding its mutex to the launcher going on: %.0f ms\n", median(samples()));
    return 0;
}
