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
// Threads: get(), registerThread(), start() and waitForDone() on the GUI thread; stop() on any thread (the
// GUI thread at shutdown, the IPC thread when the last client program leaves), also twice.
class WorkThreadManager : public QObject
{
    Q_OBJECT

public:
    // The agent's manager, made on first use (by the entry point, on the GUI thread).
    static WorkThreadManager* get();

    WorkThreadManager();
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
