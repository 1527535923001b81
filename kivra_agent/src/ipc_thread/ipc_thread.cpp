#include "ipc_thread/ipc_thread.h"

#include "function_log.h"

#include "thrift_handler/served_apart.h"
#include "thrift_handler/thrift_handler.h"

#include <postway/postway.h>
#include <postway/server_to_clients.h>
#include <postway/tzmq_server.h>
#include <toolbox/config.h>
#include <toolbox/log/normal_log.h>

#include <QMutexLocker>

namespace kivra_agent {
namespace {

const QString kLogSource = QStringLiteral("src/ipc_thread/ipc_thread");

} // namespace

IPCThread::IPCThread() = default;

IPCThread::~IPCThread() = default;

void IPCThread::run()
{
    logFunction(kLogSource, __LINE__, QStringLiteral("kivra_agent::IPCThread::startThriftServer"));

    toolbox::Config* ports = toolbox::Config::get();
    std::unique_ptr<PostwayNameSpace::ServerToClients> broker = PostwayNameSpace::Postway::StartUpCS(
        ports->serverRecvPort(), ports->clientSendPort(), ports->serverSendPort(), ports->clientRecvPort());
    if (!broker) {
        toolbox::log::NormalLog(QStringLiteral("error"), kLogSource, __LINE__)
            << QStringLiteral("msg bus init failed");
        return;
    }
    // A taken port is replaced by the bus, so the clients and the publisher must read the ones really bound.
    ports->setServerSendPort(broker->serverSendPort());
    ports->setClientRecvPort(broker->clientRecvPort());
    ports->setServerRecvPort(broker->serverRecvPort());
    ports->setClientSendPort(broker->clientSendPort());

    auto handler = std::make_shared<ThriftHandler::ServiceHandler>();
    std::shared_ptr<apache::thrift::TProcessor> processor
        = std::make_shared<ThriftHandler::ServiceProcessor>(handler);
    auto server = std::make_shared<PostwayNameSpace::TZmqServer>(
        processor, broker->serverSendPort(), broker->serverRecvPort());
    server->ProcessApart(ThriftHandler::servedApart);
    // The server stops only once the broker has closed: a call the broker takes while it ends is answered.
    broker->WhenClosed([server] { server->stop(); });
    bool stopped = false;
    {
        QMutexLocker lock(&serversMutex_);
        stopped = stopRequested_;
        broker_ = std::move(broker);
    }
    if (!stopped) {
        server->SetAsyn(true);
        server->serve();
    }
    // Ended outside the lock: a stop() meanwhile must not wait for the broker's grace. A broker stopped
    // from inside a request keeps forwarding for its grace here, so that request's reply still gets out.
    {
        QMutexLocker lock(&serversMutex_);
        broker = std::move(broker_);
    }
    broker.reset();
}

void IPCThread::stop()
{
    logFunction(kLogSource, __LINE__, QStringLiteral("kivra_agent::IPCThread::stop"));
    QMutexLocker lock(&serversMutex_);
    stopRequested_ = true;
    // The server goes with the broker, once the broker has closed.
    if (broker_)
        broker_->Stop();
}

} // namespace kivra_agent
