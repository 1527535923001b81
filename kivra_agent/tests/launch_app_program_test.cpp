// The built agent starting a main program for real: in a program folder of its own beside a stub "Kivra", in
// a private network, reached over the bus as the launcher reaches it.
#include "support/agent_program.h"
#include "support/agent_world.h"

#include <testsupport/private_network.h>
#include <toolbox/ipc_define/response_msg.h>
#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <string>

using namespace agent_test;
using testsupport::expectPassedInPrivateNetwork;
using testsupport::runInPrivateNetwork;

namespace {

std::string launchKivraThroughTheAgent()
{
    const std::string network = testsupport::bringUpIsolatedNetwork();
    REQUIRE(network.empty(), network);
    AgentWorld world;
    REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
    // With the launcher running, the agent stays for the whole test.
    REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");

    ChildProcess agent;
    REQUIRE(agent.start(world.folder.agent(), world.folder.path()), "could not start the agent");
    REQUIRE(waitUntilAgentAnswers(), "the agent does not answer");
    const toolbox::ipc_define::ResponseMsg added = callRunningAgent(
        QStringLiteral("addProfile"), { QStringLiteral(R"({"username": "harness", "ksid": "k-1"})") });
    const int id = added.resultAt(0).toInt();
    REQUIRE(added.success() && id >= 1, "addProfile failed");
    const toolbox::ipc_define::ResponseMsg launched = callRunningAgent(QStringLiteral("launchApp"), { id });
    REQUIRE(launched.success() && launched.resultsCount() == 1 && launched.resultAt(0).toBool(),
        "launchApp did not answer [true]");
    const QStringList record = recordLines(world.folder.kivraRecord(), testsupport::kHangBoundMs);
    REQUIRE(record == (QStringList { QStringLiteral("--profile=%1").arg(id), world.folder.path() }),
        "Kivra started with: " + record.join(QLatin1Char('|')).toStdString());
    return std::string();
}

} // namespace

TEST(LaunchAppProgram, TheAgentStartsKivraInItsFolderWithTheProfile)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork(launchKivraThroughTheAgent));
}
