#include "postway/postway.h"

#include "postway/server_to_clients.h"

#include <pthread.h>

#include <atomic>

namespace PostwayNameSpace {

namespace {

// Holds read, Init writes; a waiting writer goes before new readers, so a steady stream of holds cannot keep
// Init waiting. Both constant-initialised and without destruction: usable from any thread until the
// process is gone.
pthread_rwlock_t busContextLock = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
std::atomic<zmq::context_t*> busContext { nullptr };

} // namespace

void Postway::Init(zmq::context_t* context)
{
    pthread_rwlock_wrlock(&busContextLock);
    busContext = context;
    pthread_rwlock_unlock(&busContextLock);
}

zmq::context_t* Postway::GetContext()
{
    return busContext;
}

Postway::ContextHold::ContextHold()
{
    pthread_rwlock_rdlock(&busContextLock);
    context_ = busContext;
}

Postway::ContextHold::~ContextHold()
{
    pthread_rwlock_unlock(&busContextLock);
}

std::unique_ptr<ServerToClients> Postway::StartUpCS(
    int serverRecvPort, int clientSendPort, int serverSendPort, int clientRecvPort)
{
    // No hold: binding may retry for seconds, and the broker's owner keeps the context until the broker ends.
    zmq::context_t* context = GetContext();
    if (!context)
        return nullptr;
    return ServerToClients::start(*context, serverRecvPort, clientSendPort, serverSendPort, clientRecvPort);
}

} // namespace PostwayNameSpace
