/*
 * Runs the agent's housekeeping loop. Each cycle of run() counts a step towards the next update
 * check, waits, and then asks whether any client program still runs; if none does, it has the
 * application quit. Everything outside the loop comes through an Environment of functions. The
 * constructor fills each missing function from agentEnvironment(), so a caller supplies only what
 * it replaces.
 */
#include "server_thread/server_thread.h"

#include "function_log.h"

#include "thrift_handler/operation_seams.h"

#include <storeops/service_utility.h>
#include <storeops/update/updater.h>

#include <QCoreApplication>
#include <QThread>

namespace kivra_agent {
namespace {

const QString kLogSource = QStringLiteral("src/server_thread/server_thread");
constexpr int kUpdateEveryCycles = 600;

ServerThread::Environment agentEnvironment()
{
    // One counter for the whole process, shared by every default environment, so a worker that is
    // made again goes on counting instead of checking at once.
    static const auto processCounter = std::make_shared<std::atomic<int>>(0);
    ServerThread::Environment env;
    env.updateCheck = [] {
        // Made on this thread for each check: the updater keeps nothing between checks.
        storeops::update::Updater updater(storeops::update::UpdaterEnvironment::forAgent());
        updater.work();
    };
    // A main program the agent just started may not hold its lock yet: it counts as running meanwhile.
    env.clientsRunning = [] {
        return storeops::utility::hasRelationalExeRunning() || ThriftHandler::startedKivraRecently();
    };
    env.quit = [] {
        // Queued, so QCoreApplication::quit runs later on the application's own thread, not on
        // this worker; without an application nothing happens.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    env.cycleCounter = processCounter;
    return env;
}

} // namespace

ServerThread::ServerThread()
    : ServerThread(agentEnvironment())
{
}

ServerThread::ServerThread(Environment environment)
    : env_(std::move(environment))
{
    const Environment defaults = agentEnvironment();
    if (!env_.updateCheck)
        env_.updateCheck = defaults.updateCheck;
    if (!env_.clientsRunning)
        env_.clientsRunning = defaults.clientsRunning;
    if (!env_.quit)
        env_.quit = defaults.quit;
    if (!env_.cycleCounter)
        env_.cycleCounter = defaults.cycleCounter;
}

ServerThread::~ServerThread() = default;

void ServerThread::run()
{
    logFunction(kLogSource, __LINE__, QStringLiteral("kivra_agent::ServerThread::run"));
    // Cleared at the start so that a worker stopped before can run again.
    stopFlag_.clear();
    if (!QThread::currentThread())
        return;
    while (!stopFlag_.isSet()) {
        checkUpdate();
        stopFlag_.sleepFor(env_.waitSlices * kSleepSliceMs);
        // Also after a stop: when the last client's "appExiting" stopped the workers, this ends the agent.
        hasClientRunning();
    }
}

void ServerThread::stop()
{
    stopFlag_.set();
}

bool ServerThread::checkUpdate()
{
    // fetch_add returns the count before the increment: 0 checks, 1 to 599 do not, and 600 checks
    // again. With waits of about 6 s, the checks come roughly an hour apart.
    const int cycle = env_.cycleCounter->fetch_add(1);
    if (cycle % kUpdateEveryCycles != 0)
        return false;
    logFunction(kLogSource, __LINE__, QStringLiteral("kivra_agent::ServerThread::checkUpdate"));
    env_.updateCheck();
    return true;
}

bool ServerThread::hasClientRunning()
{
    if (env_.clientsRunning())
        return false;
    logFunction(kLogSource, __LINE__, QStringLiteral("kivra_agent::ServerThread::hasClientRunning"));
    env_.quit();
    return true;
}

} // namespace kivra_agent
