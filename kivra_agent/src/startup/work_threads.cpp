/*
 * Builds each worker with its default constructor, hands it to the manager in the listed order and
 * then starts the manager. A refused worker is logged with its own message, and the rest still go
 * ahead.
 */
#include "startup/work_threads.h"

#include "ipc_thread/ipc_thread.h"
#include "monitor/network_monitor.h"
#include "monitor/printer_monitor.h"
#include "server_thread/server_thread.h"
#include "work_thread/work_thread_manager.h"

#include <toolbox/log/normal_log.h>

#include <functional>

namespace kivra_agent {
namespace {

const QString kLogSource = QStringLiteral("src/kivra_agent");

struct WorkerEntry
{
    std::function<QSharedPointer<WorkThreadIF>()> make;
    const char* failure; // logged when the manager refuses it
};

// Wraps a newly made worker in the shared pointer type the manager takes; each call makes a new
// object.
template <class Worker> QSharedPointer<WorkThreadIF> make()
{
    return QSharedPointer<WorkThreadIF>(new Worker());
}

} // namespace

void registerWorkThreads(WorkThreadManager* manager)
{
    if (!manager)
        return;
    // In this order: the IPC server comes last, once everything it serves is running.
    const WorkerEntry workers[] = {
        { make<ServerThread>, "register server thread failed" },
        { make<PrinterMonitor>, "register printer monitor failed" },
        { make<NetworkMonitor>, "register network monitor failed" },
        { make<IPCThread>, "register ipc thread failed" },
    };
    for (const WorkerEntry& worker : workers) {
        if (!manager->registerThread(worker.make()))
            toolbox::log::NormalLog(QStringLiteral("error"), kLogSource, __LINE__)
                << QString::fromLatin1(worker.failure);
    }
    toolbox::log::NormalLog(QStringLiteral("message"), kLogSource, __LINE__)
        << QStringLiteral("start work threads");
    // Called even when some registrations failed, so the agent runs with the workers that were
    // accepted.
    manager->start();
}

} // namespace kivra_agent
