#include "postway/postway.h"

#include "postway/server_to_clients.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace PostwayNameSpace {

namespace {

std::atomic<zmq::context_t*> busContext { nullptr };

} // namespace

void Postway::Init(zmq::context_t* context)
{
    busContext = context;
}

zmq::context_t* Postway::GetContext()
{
    return busContext;
}

ServerToClients* Postway::StartUpCS(
    int serverRecvPort, int clientSendPort, int serverSendPort, int clientRecvPort)
{
    // Brokers stay alive until the process ends: callers keep plain pointers to them.
    static std::mutex brokersMutex;
    static std::vector<ServerToClients::Owner> brokers;

    zmq::context_t* context = GetContext();
    if (!context)
        return nullptr;
    ServerToClients::Owner broker
        = ServerToClients::start(*context, serverRecvPort, clientSendPort, serverSendPort, clientRecvPort);
    if (!broker)
        return nullptr;
    std::lock_guard<std::mutex> lock(brokersMutex);
    brokers.push_back(std::move(broker));
    return brokers.back().get();
}

} // namespace PostwayNameSpace
