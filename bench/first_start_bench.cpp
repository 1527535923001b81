// A new user's first start: from starting the launcher (no agent running, user folders made for that start
// alone) to its first window visible on the X display that DISPLAY names, with the real agent. Once after
// the previous start ended, once while the previous start's agent still runs and holds the bus's usual
// ports (a few seconds after its launcher was closed, or for good when it is another account's). Median
// and slowest of the starts. Run as root it makes a private network namespace of its own (connected, but
// nothing leaves it), so that the agent's fixed ports meet nothing else on the machine.
#include "program/first_start.h"

#include <testsupport/private_network.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace launcher_program;

// Once per process, before any thread or child: a private network, and the agents adopted.
bool prepared()
{
    static const bool ready = [] {
        if (!std::getenv("DISPLAY")) {
            std::fprintf(stderr, "first start: no X display (DISPLAY)\n");
            return false;
        }
        if (geteuid() == 0) {
            const std::string failure
                = unshare(CLONE_NEWNET) == 0 ? testsupport::bringUpIsolatedNetwork() : "unshare failed";
            if (!failure.empty()) {
                std::fprintf(stderr, "first start: %s\n", failure.c_str());
                return false;
            }
        } else {
            std::fprintf(stderr, "first start: not root, so on the machine's own loopback\n");
        }
        return adoptOrphans();
    }();
    return ready;
}

void BM_FirstStart(benchmark::State& state)
{
    const bool previousAgentRuns = state.range(0) != 0;
    if (!prepared()) {
        state.SkipWithError("cannot prepare the first starts");
        return;
    }
    const Installation installation;
    if (!installation.ok()) {
        state.SkipWithError("no installation");
        return;
    }
    std::vector<double> milliseconds;
    pid_t previousAgent = -1;
    for (auto _ : state) {
        const FirstStart run = runFirstStart(installation, 60000);
        if (!run.shown) {
            state.SkipWithError("no first window within 60 s");
            break;
        }
        state.SetIterationTime(static_cast<double>(run.windowMs) / 1000.0);
        milliseconds.push_back(static_cast<double>(run.windowMs));
        endProcess(previousAgent);
        previousAgent = previousAgentRuns ? run.agent : -1;
        if (!previousAgentRuns)
            endProcess(run.agent);
        endChildren({ previousAgent });
    }
    endChildren();
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["slowest_ms"] = milliseconds.back();
}

} // namespace

int main(int argc, char** argv)
{
    // The launcher is started through QProcess, which wants an application object.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_FirstStart/AfterThePreviousEnded", BM_FirstStart)
        ->Arg(0)
        ->Iterations(10)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FirstStart/WhileThePreviousAgentRuns", BM_FirstStart)
        ->Arg(1)
        ->Iterations(10)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
