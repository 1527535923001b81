// First starts of new users, one after another: the launcher and the real agent in fresh user folders on
// the real display, in a private network namespace (connected, nothing leaves it). Each first window comes
// within a generous bound, also while the agent of the start before still holds the bus's usual ports,
// as it does for a few seconds after its launcher was closed, or for good when it is another account's.
// (The figure itself is in bench_first_start.) Skipped where there is no display or namespaces cannot be
// made.
#include "program/first_start.h"
#include "program/launcher_program.h"

#include <testsupport/private_network.h>

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace launcher_program;

// The bound only guards against the stall this test is for: a first call that waited out its whole time-out
// (about 30 s) before the window came. A busy machine (a parallel build beside the suite) takes the window
// several seconds; that is left to bench_first_start.
constexpr int kBoundMs = 20000;
#ifdef KIVRA_SANITIZED
// Sanitized programs start several times slower, beside every other test of the run: fewer starts go
// through the same code.
constexpr int kStarts = 10;
#else
constexpr int kStarts = 50;
#endif

struct StartsCase
{
    const char* name;
    // Whether the agent of each start runs on while the next one starts.
    bool previousAgentRuns;
};

void PrintTo(const StartsCase& starts, std::ostream* out)
{
    *out << starts.name;
}

class FirstStarts : public ::testing::TestWithParam<StartsCase>
{
};

TEST_P(FirstStarts, EachFirstWindowComesWithinTheBound)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    const bool previousAgentRuns = GetParam().previousAgentRuns;
    testsupport::expectPassedInPrivateNetwork(
        testsupport::runInPrivateNetwork([previousAgentRuns]() -> std::string {
            if (const std::string failure = testsupport::bringUpIsolatedNetwork(); !failure.empty())
                return failure;
            if (!adoptOrphans())
                return "cannot adopt the detached agents";
            const Installation installation;
            if (!installation.ok())
                return "no installation";
            Failures failures;
            QStringList times;
            pid_t previousAgent = -1;
            for (int start = 0; start < kStarts; ++start) {
                const FirstStart run = runFirstStart(installation, kBoundMs);
                times << (run.shown ? QString::number(run.windowMs) : QStringLiteral("none"));
                failures.check(
                    run.shown, "start " + std::to_string(start + 1) + ": no window within the bound");
                failures.check(run.agent > 0, "start " + std::to_string(start + 1) + ": no agent started");
                endProcess(previousAgent);
                previousAgent = run.agent;
                if (!previousAgentRuns) {
                    endProcess(previousAgent);
                    previousAgent = -1;
                }
                endChildren({ previousAgent });
            }
            endChildren();
            if (!failures.text().empty())
                return failures.text() + "first windows (ms): " + times.join(' ').toStdString();
            return std::string();
        }));
}

INSTANTIATE_TEST_SUITE_P(Launcher, FirstStarts,
    ::testing::Values(
        StartsCase { "AfterThePreviousEnded", false }, StartsCase { "WhileThePreviousAgentRuns", true }),
    [](const ::testing::TestParamInfo<StartsCase>& info) { return std::string(info.param.name); });

} // namespace
