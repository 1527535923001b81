/*
 * Bundles what one agent run needs around it: the loopback HTTP server, the program folder pointed
 * at that server, and the bus context. It records what the agent asks the server for, namely
 * crash-report uploads and the time of the first info request. REQUIRE makes a check function
 * return its message at the first failed condition, and exitText renders a child's wait status for
 * such messages.
 */
#pragma once

#include "support/agent_program.h"

#include "loopback_http_server.h"

#include <postway/postway.h>

#include <QByteArray>
#include <QElapsedTimer>

#include <sys/wait.h>

#include <zmq.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace agent_test {

// Ends a check run in a private network's child with what failed.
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
        // uploads is guarded by uploadMutex and infoAsked is atomic, so the handlers and the
        // checks can use them from different threads.
        server.setHandler("/api/crash-report", [this](const LoopbackHttpServer::Request& request) {
            std::lock_guard<std::mutex> lock(uploadMutex);
            uploads.push_back(request.body);
            return LoopbackHttpServer::Response();
        });
        server.setHandler("/api/info", [this](const LoopbackHttpServer::Request&) {
            // exchange returns the old value, so only the first info request starts sinceInfo.
            if (!infoAsked.exchange(true))
                sinceInfo.start();
            LoopbackHttpServer::Response response;
            response.body = "{}"; // nothing to update
            return response;
        });
        // Postway uses this context while the world lives; the destructor body sets it back to
        // null before the context member is destroyed.
        PostwayNameSpace::Postway::Init(&context);
    }
    ~AgentWorld() { PostwayNameSpace::Postway::Init(nullptr); }

    // The test process's own, which its agents inherit.
    const QByteArray cupsUser = qgetenv("CUPS_USER");
    LoopbackHttpServer server;
    // Declared after server, so the server already exists when its URL is written into the
    // folder's basis settings.
    ProgramFolder folder { server.url(QStringLiteral("/api")) };
    zmq::context_t context { 1, 64 };
    std::atomic<bool> infoAsked { false };
    QElapsedTimer sinceInfo;
    std::mutex uploadMutex;
    std::vector<QByteArray> uploads;
};

// Example: a child that called _exit(127) gives "exit 127", and one ended by SIGKILL gives "signal
// 9".
inline std::string exitText(const std::optional<int>& status)
{
    if (!status)
        return "still running";
    if (WIFEXITED(*status))
        return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status))
        return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

} // namespace agent_test
