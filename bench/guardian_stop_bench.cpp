// How long stopping the main program's agent guardian takes, wherever in its cycle the stop comes: the
// program waits for it at exit before it takes the bus down. The agent is a fake on the real bus that
// answers heartbeats at once (argument 0) or too late for their 200 ms time-out (argument 1).
#include "app_global/app_global.h"

#include <postway/postway.h>
#include <testsupport/fake_agent.h>
#include <toolbox/config.h>
#include <toolbox/process.h>

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <thread>

#include <zmq.hpp>

namespace {

using Clock = std::chrono::steady_clock;

void BM_GuardianStop(benchmark::State& state)
{
    static zmq::context_t context(1, 1023);
    PostwayNameSpace::Postway::Init(&context);
    testsupport::FakeAgent agent;
    if (!agent.start()) {
        state.SkipWithError("the fake agent cannot start");
        return;
    }
    toolbox::Config::get()->setClientSendPort(agent.clientSendPort());
    // Held here: the guardian sends heartbeats instead of starting an agent program.
    if (!toolbox::process::createServiceMutex()) {
        state.SkipWithError("the agent's lock is taken");
        return;
    }
    const bool stalled = state.range(0) != 0;
    agent.setDefaultResponder([stalled](const testsupport::FakeAgent::Request& request) {
        if (stalled)
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const QString id = QJsonDocument::fromJson(QByteArray::fromStdString(request.text))
                               .object()
                               .value(QStringLiteral("id"))
                               .toString();
        return testsupport::FakeAgent::replyText(id, true, { true });
    });
    app_global::setProfileID(7);

    int iteration = 0;
    double longest = 0;
    for (auto _ : state) {
        app_global::startServiceGuardian();
        // Spread the stops over the first look (at 1 s) and a whole 5 s period after it.
        std::this_thread::sleep_for(std::chrono::milliseconds((iteration * 373) % 6000));
        const auto started = Clock::now();
        app_global::stopServiceGuardian();
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        ++iteration;
    }
    state.counters["longest_ms"] = longest * 1000;
    agent.stop();
    toolbox::process::releaseServiceMutex();
    PostwayNameSpace::Postway::Init(nullptr);
}

BENCHMARK(BM_GuardianStop)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
