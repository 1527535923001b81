// The built agent starting a main program for real: in a program folder of its own beside a stub "Kivra", in
// a private network, reached over the bus as the launcher reaches it.
#include "support/agent_program.h"
#include "support/bus_call.h"

#include "loopback_http_server.h"

#include <postway/postway.h>
#include <testsupport/private_network.h>
#include <toolbox/config.h>
#include <toolbox/process.h>
#include <toolbox/request_msg.h>
#include <toolbox/response_msg.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <csignal>
#include <optional>
#include <string>

using namespace agent_test;
using testsupport::expectPassedInPrivateNetwork;
using testsupport::runInPrivateNetwork;

namespace {

// The reply of one call to the agent; a reply with success false when the call failed.
toolbox::ipc_define::ResponseMsg callOperation(const QString& method, const QVariant& argument)
{
    toolbox::ipc_define::RequestMsg request(method);
    request.addArgument(argument);
    toolbox::ipc_define::ResponseMsg response;
    const std::optional<std::string> reply
        = callAgent(toolbox::Config::get()->clientSendPort(), request.toString().toStdString());
    if (reply)
        response.fromString(QString::fromStdString(*reply));
    return response;
}

std::string launchKivraThroughTheAgent()
{
    const std::string network = testsupport::bringUpIsolatedNetwork();
    if (!network.empty())
        return network;
    LoopbackHttpServer server;
    server.setHandler("/api/info", [](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.body = "{}"; // nothing to update
        return response;
    });
    zmq::context_t context(1, 64);
    PostwayNameSpace::Postway::Init(&context);
    const ProgramFolder folder(server.url(QStringLiteral("/api")));
    if (!folder.failure().isEmpty())
        return folder.failure().toStdString();
    // With the launcher running, the agent stays for the whole test.
    if (!toolbox::process::createLauncherMutex())
        return "could not hold the launcher lock";

    ChildProcess agent;
    std::string failure;
    if (!agent.start(folder.agent(), folder.path()))
        failure = "could not start the agent";
    else if (!waitUntilAgentAnswers())
        failure = "the agent does not answer";
    if (failure.empty()) {
        const toolbox::ipc_define::ResponseMsg added = callOperation(
            QStringLiteral("addProfile"), QStringLiteral(R"({"username": "harness", "ksid": "k-1"})"));
        const int id = added.resultAt(0).toInt();
        const toolbox::ipc_define::ResponseMsg launched = callOperation(QStringLiteral("launchApp"), id);
        const QStringList record = recordLines(folder.kivraRecord(), 30000);
        if (!added.success() || id < 1)
            failure = "addProfile failed";
        else if (!launched.success() || launched.resultsCount() != 1 || !launched.resultAt(0).toBool())
            failure = "launchApp did not answer [true]";
        else if (record != QStringList { QStringLiteral("--profile=%1").arg(id), folder.path() })
            failure = "Kivra started with: " + record.join(QLatin1Char('|')).toStdString();
    }
    agent.kill(SIGKILL);
    agent.waitForExit(10000);
    PostwayNameSpace::Postway::Init(nullptr);
    return failure;
}

} // namespace

TEST(LaunchAppProgram, TheAgentStartsKivraInItsFolderWithTheProfile)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork(launchKivraThroughTheAgent));
}
