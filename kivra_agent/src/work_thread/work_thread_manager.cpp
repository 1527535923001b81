/*
 * Runs the agent's workers, each on its own thread of a private pool, and publishes one manager
 * process-wide through an atomic pointer. The worker list is guarded by a mutex and copied out as
 * a snapshot, so start() and stop() never hold the lock while they call into workers. The
 * destructor stops the workers and waits for the pool before it clears the agent pointer.
 */
#include "work_thread/work_thread_manager.h"

#include "function_log.h"

#include <QMutexLocker>

#include <algorithm>
#include <atomic>

namespace kivra_agent {
namespace {

const QString kLogSource = QStringLiteral("src/work_thread/work_thread_manager");

// Atomic because get() is read from any thread while the GUI thread sets the pointer.
std::atomic<WorkThreadManager*> agentManager { nullptr };

} // namespace

WorkThreadManager* WorkThreadManager::get()
{
    return agentManager;
}

void WorkThreadManager::setAgentManager(WorkThreadManager* manager)
{
    agentManager = manager;
}

WorkThreadManager::WorkThreadManager() = default;

WorkThreadManager::~WorkThreadManager()
{
    // Workers still running use objects this manager owns, and reach it through get(): a manager that ends
    // asks them to stop and waits for them before it stops being the agent's.
    stopWorkers();
    pool_.waitForDone();
    WorkThreadManager* self = this;
    // The compare-and-swap clears the pointer only if it still names this manager, so a manager
    // that ends never erases a newer one.
    agentManager.compare_exchange_strong(self, nullptr);
}

bool WorkThreadManager::registerThread(const QSharedPointer<WorkThreadIF>& worker)
{
    if (worker.isNull())
        return false;
    QMutexLocker lock(&workersMutex_);
    // Duplicates are found by object address, so two shared pointers to one worker count as one
    // registration.
    for (const auto& registered : qAsConst(workers_)) {
        if (registered.data() == worker.data())
            return false;
    }
    workers_.append(worker);
    return true;
}

void WorkThreadManager::start()
{
    const QList<QSharedPointer<WorkThreadIF>> started = workers();
    logFunction(
        kLogSource, __LINE__, QStringLiteral("kivra_agent::WorkThreadManager::start"), { started.size() });
    // One thread per worker, so no worker waits behind one that never returns. For example, 3
    // workers give 3 threads, and no workers give 1.
    pool_.setMaxThreadCount(std::max(1, started.size()));
    for (const auto& worker : started)
        pool_.start(worker.data(), 0);
}

void WorkThreadManager::stop()
{
    logFunction(kLogSource, __LINE__, QStringLiteral("kivra_agent::WorkThreadManager::stop"));
    stopWorkers();
}

void WorkThreadManager::stopWorkers()
{
    // Iterates a copy, so a stop() from the IPC thread holds no lock while each worker's stop()
    // runs.
    for (const auto& worker : workers())
        worker->stop();
}

bool WorkThreadManager::waitForDone(int milliseconds)
{
    return pool_.waitForDone(milliseconds);
}

QList<QSharedPointer<WorkThreadIF>> WorkThreadManager::workers() const
{
    QMutexLocker lock(&workersMutex_);
    return workers_;
}

} // namespace kivra_agent
