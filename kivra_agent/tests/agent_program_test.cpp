// The built agent as the system runs it: copied into a program folder of its own beside stub client
// programs, in a private network namespace (connected, with private ports, and nothing leaves), with its
// server address on a loopback HTTP server.
#include "support/agent_program.h"
#include "support/bus_call.h"

#include "loopback_http_server.h"

#include <postway/postway.h>
#include <testsupport/private_network.h>
#include <toolbox/config.h>
#include <toolbox/process.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <atomic>
#include <memory>

using namespace agent_test;
using testsupport::expectPassedInPrivateNetwork;
using testsupport::runInPrivateNetwork;

namespace {

// Bounds that only guard against a hang.
constexpr int kStartBoundMs = 30000;
constexpr int kDefaultClientSendPort = 6558;

#define REQUIRE(condition, message)                                                                          \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            return std::string(message);                                                                     \
    } while (false)

// Everything one run of the agent needs around it, inside the child that owns the private network.
struct AgentWorld
{
    AgentWorld()
    {
        server.setHandler("/api/info", [this](const LoopbackHttpServer::Request&) {
            if (!infoAsked.exchange(true))
                sinceInfo.start();
            LoopbackHttpServer::Response response;
            response.body = "{}"; // nothing to update
            return response;
        });
        PostwayNameSpace::Postway::Init(&context);
    }
    ~AgentWorld() { PostwayNameSpace::Postway::Init(nullptr); }

    LoopbackHttpServer server;
    ProgramFolder folder { server.url(QStringLiteral("/api")) };
    zmq::context_t context { 1, 64 };
    std::atomic<bool> infoAsked { false };
    QElapsedTimer sinceInfo;
};

std::string exitText(const std::optional<int>& status)
{
    if (!status)
        return "still running";
    if (WIFEXITED(*status))
        return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status))
        return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

TEST(AgentProgramTest, OfTwoStartedTogetherOneStaysAndTheOtherExitsWith1)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        AgentWorld world;
        REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
        REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");

        ChildProcess first;
        ChildProcess second;
        REQUIRE(first.start(world.folder.agent(), world.folder.path()), "could not start the first agent");
        REQUIRE(second.start(world.folder.agent(), world.folder.path()), "could not start the second agent");
        QDeadlineTimer deadline(kStartBoundMs);
        while (first.isRunning() && second.isRunning() && !deadline.hasExpired())
            QThread::msleep(20);
        ChildProcess& ended = first.isRunning() ? second : first;
        ChildProcess& staying = first.isRunning() ? first : second;
        const std::optional<int> status = ended.waitForExit(0);
        REQUIRE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 1,
            "the refused agent ended with " + exitText(status));
        REQUIRE(staying.isRunning(), "no agent stayed");
        REQUIRE(waitUntilAgentAnswers(), "the staying agent does not answer");
        REQUIRE(staying.isRunning(), "the staying agent ended");
        return std::string();
    }));
}

// The default client-send port is taken: the bus binds another, the table holds it and calls get through.
TEST(AgentProgramTest, ATakenDefaultPortIsReplacedInTheTable)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        AgentWorld world;
        REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
        REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");

        const int squatter = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(kDefaultClientSendPort);
        REQUIRE(squatter >= 0 && ::bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                && listen(squatter, 1) == 0,
            "could not take the default port");

        ChildProcess agent;
        REQUIRE(agent.start(world.folder.agent(), world.folder.path()), "could not start the agent");
        REQUIRE(waitUntilAgentAnswers(), "the agent does not answer on the table's port");
        const int bound = toolbox::Config::get()->clientSendPort();
        close(squatter);
        REQUIRE(bound != kDefaultClientSendPort, "the table still holds the taken port");
        return std::string();
    }));
}

// With no client program the watchdog ends the agent about 6 s after the first update check; a clean end
// removes the log and frees the lock.
TEST(AgentProgramTest, WithoutClientsTheAgentEndsCleanlyAfterOneCycle)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork([]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        AgentWorld world;
        REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());

        ChildProcess agent;
        REQUIRE(agent.start(world.folder.agent(), world.folder.path()), "could not start the agent");
        const std::optional<int> status = agent.waitForExit(60000);
        REQUIRE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0,
            "the agent ended with " + exitText(status));
        REQUIRE(world.infoAsked, "the update check never asked the server");
        const qint64 afterInfo = world.sinceInfo.elapsed();
        REQUIRE(afterInfo >= 5500 && afterInfo < 20000,
            "ended " + std::to_string(afterInfo) + " ms after the update check, not about 6 s");
        REQUIRE(!QFile::exists(world.folder.logFile()), "service_log is still there");
        REQUIRE(!toolbox::process::hasServiceRunning(), "the agent's lock is still held");
        return std::string();
    }));
}

} // namespace
