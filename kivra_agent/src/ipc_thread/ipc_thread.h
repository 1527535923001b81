#pragma once

#include "work_thread/work_thread_if.h"

#include <QMutex>

#include <memory>

namespace PostwayNameSpace {
class ServerToClients;
} // namespace PostwayNameSpace

namespace kivra_agent {

// The worker that makes the agent reachable: starts the bus's broker on the port table's ports, writes back
// the ports it really bound, and serves the IPC service with ThriftHandler::ServiceHandler until stopped:
// the operations the table serves apart on a second thread of the server, every other one on this worker's
// thread.
// The broker is the worker's: run() ends it before it returns, so the bus context may go once the workers
// are done.
//
// Threads: run() on its pool thread for the agent's whole life; stop() from any thread, also from inside a
// request (that request's reply still gets out).
class IPCThread : public WorkThreadIF
{
public:
    IPCThread();
    ~IPCThread() override;

    void run() override;
    void stop() override;

private:
    QMutex serversMutex_; // guards the two members below
    bool stopRequested_ = false;
    // While run() serves. The server stops once the broker has closed.
    std::unique_ptr<PostwayNameSpace::ServerToClients> broker_;
};

} // namespace kivra_agent
