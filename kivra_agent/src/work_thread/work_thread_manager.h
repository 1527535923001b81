#pragma once

#include "work_thread/work_thread_if.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QThreadPool>

namespace kivra_agent {

// Owns the agent's workers and runs each on a thread of its own, in a pool of the manager's own (workers
// that never return would starve Qt's global pool for everything queued there later).
//
// The entry point owns the agent's manager for its run and makes it the agent's (get()); it ends with the
// run, after every worker has returned, so nothing reaches it while the process ends.
//
// Threads: registerThread(), start(), waitForDone() and setAgentManager() on the GUI thread; get() and
// stop() on any thread (the GUI thread at shutdown, the IPC thread when the last client program leaves),
// stop() also twice.
class WorkThreadManager : public QObject
{
    Q_OBJECT

public:
    // The agent's manager, as setAgentManager made it; null before, and after it ended.
    static WorkThreadManager* get();
    // Makes the manager the agent's (null: none). A manager that ends stops being the agent's.
    static void setAgentManager(WorkThreadManager* manager);

    WorkThreadManager();
    // Stops the workers and waits until each run() has returned.
    ~WorkThreadManager() override;

    // False for a null pointer or a worker registered already; else appends it.
    bool registerThread(const QSharedPointer<WorkThreadIF>& worker);
    // Starts every registered worker at once, in registration order, each on its own pool thread.
    void start();
    // Asks every worker to stop and returns at once.
    void stop();
    // Waits until every started worker's run() has returned; false when some still ran after the time.
    bool waitForDone(int milliseconds);

    int maxThreadCount() const { return pool_.maxThreadCount(); }

private:
    QList<QSharedPointer<WorkThreadIF>> workers() const;
    void stopWorkers();

    mutable QMutex workersMutex_; // guards workers_
    QList<QSharedPointer<WorkThreadIF>> workers_;
    QThreadPool pool_;
};

} // namespace kivra_agent
