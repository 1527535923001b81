#include "work_thread/work_thread_manager.h"

#include "function_log.h"

#include <QMutexLocker>

#include <algorithm>

namespace kivra_agent {
namespace {

const QString kLogSource = QStringLiteral("src/work_thread/work_thread_manager");

} // namespace

WorkThreadManager* WorkThreadManager::get()
{
    static WorkThreadManager manager;
    return &manager;
}

WorkThreadManager::WorkThreadManager() = default;

WorkThreadManager::~WorkThreadManager()
{
    // Workers still running use objects this manager owns; a manager that ends asks them to stop first. No
    // log entry: at the process's end the logger may be gone already.
    stopWorkers();
    pool_.waitForDone();
}

bool WorkThreadManager::registerThread(const QSharedPointer<WorkThreadIF>& worker)
{
    if (worker.isNull())
        return false;
    QMutexLocker lock(&workersMutex_);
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
