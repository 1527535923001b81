// Launcher start to its first page painted, beside a bare QWebEngineView showing the same page, each a
// fresh process per run, in the same run of this program, offscreen unless QT_QPA_PLATFORM names another
// platform. "cold": no agent runs, so the launcher starts the stand-in agent of its program folder and
// waits for its mutex, as at the merchant's first start of the day; "warm": the stand-in runs already.
// The first page counts as painted when its script ran after the first frame (see launcher_start_page.h).
// Five runs each after one unmeasured run; the medians and the ratios to the bare view are printed at
// the end, the target being cold at most 2 times bare. Nothing here asserts a time.
#include "launcher_start_page.h"
#include "sample_median.h"

#include <testsupport/engine_switches.h>
#include <toolbox/process.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kBoundMs = 60000;

struct Setup
{
    QTemporaryDir folder;
    QString page;
    bool ok = false;
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

QString programFolderFile(const QString& name)
{
    return setup().folder.filePath(name);
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool waitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer bound(kBoundMs);
    while (!condition()) {
        if (bound.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// The programs echo their logs: nobody reads them here.
void quiet(QProcess& process)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

void end(QProcess& process)
{
    if (!process.waitForFinished(kBoundMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Seconds from the bare view's start to its first painted frame, negative on failure.
double bareViewOnce()
{
    QProcess view;
    view.setStandardErrorFile(QProcess::nullDevice());
    const qint64 started = steadyMs();
    view.start(QStringLiteral(KIVRA_BIN_DIR "/bench_bare_view"), { setup().page });
    end(view);
    const qint64 painted = view.readAllStandardOutput().trimmed().toLongLong();
    return painted > started ? (painted - started) / 1000.0 : -1;
}

// Seconds from the launcher's start to its first painted frame, negative on failure.
double launcherOnce(bool agentRunning)
{
    const QString painted = programFolderFile(QStringLiteral("painted"));
    QFile::remove(painted);
    QProcess agent;
    if (agentRunning) {
        quiet(agent);
        agent.start(programFolderFile(QStringLiteral("kivra_agent")), QStringList());
        if (!waitFor([] { return toolbox::process::hasServiceRunning(); }))
            return -1;
    }
    QProcess launcher;
    quiet(launcher);
    launcher.setWorkingDirectory(setup().folder.path());
    const qint64 started = steadyMs();
    launcher.start(programFolderFile(QStringLiteral("kivra_launcher")), QStringList());
    const bool seen = waitFor([&painted] { return QFile::exists(painted); });
    QFile record(painted);
    const qint64 paintedAt
        = seen && record.open(QIODevice::ReadOnly) ? record.readLine().trimmed().toLongLong() : 0;
    // The stand-in closes the launcher, then ends itself.
    end(launcher);
    if (agentRunning)
        end(agent);
    waitFor([] { return !toolbox::process::hasServiceRunning(); });
    return paintedAt > started ? (paintedAt - started) / 1000.0 : -1;
}

enum Side { Bare = 0, Cold = 1, Warm = 2 };

std::vector<double>& samples(Side side)
{
    static std::vector<double> all[3];
    return all[side];
}

double runOnce(Side side)
{
    return side == Bare ? bareViewOnce() : launcherOnce(side == Warm);
}

void firstPage(benchmark::State& state, Side side)
{
    if (!setup().ok) {
        state.SkipWithError("no program folder");
        return;
    }
    for (auto _ : state) {
        const double seconds = runOnce(side);
        if (seconds < 0) {
            state.SkipWithError("the first page was not painted");
            break;
        }
        state.SetIterationTime(seconds);
        samples(side).push_back(seconds);
    }
}

void BM_FirstPageBareView(benchmark::State& state)
{
    firstPage(state, Bare);
}

void BM_FirstPageLauncherStartingTheAgent(benchmark::State& state)
{
    firstPage(state, Cold);
}

void BM_FirstPageLauncherWithTheAgentRunning(benchmark::State& state)
{
    firstPage(state, Warm);
}

BENCHMARK(BM_FirstPageBareView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstPageLauncherStartingTheAgent)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_FirstPageLauncherWithTheAgentRunning)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

bool prepareFolder()
{
    Setup& s = setup();
    if (!s.folder.isValid()
        || !QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/kivra_launcher"),
            programFolderFile(QStringLiteral("kivra_launcher")))
        || !QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/bench_launcher_start_agent"),
            programFolderFile(QStringLiteral("kivra_agent"))))
        return false;
    s.page = programFolderFile(QStringLiteral("page.html"));
    QFile page(s.page);
    return page.open(QIODevice::WriteOnly) && page.write(launcherStartPage()) == launcherStartPage().size();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::useEngineWithoutGpu();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    setup().ok = prepareFolder();
    // One unmeasured run of each: the engines' profile folders exist afterwards, as at every later start.
    if (setup().ok) {
        for (const Side side : { Bare, Cold, Warm })
            runOnce(side);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double bare = median(samples(Bare));
    const double cold = median(samples(Cold));
    const double warm = median(samples(Warm));
    std::printf(
        "median first page painted: bare view %.0f ms, launcher starting the agent %.0f ms (ratio %.2f, "
        "target <= 2), launcher with the agent running %.0f ms (ratio %.2f)\n",
        bare * 1000, cold * 1000, bare > 0 ? cold / bare : 0.0, warm * 1000, bare > 0 ? warm / bare : 0.0);
    return 0;
}
