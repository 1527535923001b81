#include "agent_main.h"

#include "crash_handler/crash_handler.h"
#include "startup/run_environment.h"
#include "startup/work_threads.h"
#include "thrift_handler/operation_seams.h"
#include "work_thread/work_thread_manager.h"

#include <hostos/runtime_folder.h>
#include <postway/bus_authentication.h>
#include <postway/postway.h>
#include <storeops/service_utility.h>
#include <toolbox/kivra_path_info.h>
#include <toolbox/log/console_echo.h>
#include <toolbox/log/logger.h>
#include <toolbox/log/normal_log.h>
#include <toolbox/process.h>
#include <toolbox/report_files.h>

#include <QApplication>
#include <QFile>
#include <QIcon>

#include <zmq.hpp>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>

// Outside any namespace, as the resource initializer must be called.
static void initAgentIcons()
{
    Q_INIT_RESOURCE(agent_icons);
}

namespace kivra_agent {
namespace {

const QString kLogSource = QStringLiteral("src/kivra_agent");
const QString kLogFile = QStringLiteral("service_log");
// Workers sleep in short slices, so this only runs out while one is in a long step (a download).
constexpr int kWorkerWaitMs = 10000;

void logMessage(int line, const QString& text)
{
    toolbox::log::NormalLog(QStringLiteral("message"), kLogSource, line) << text;
}

// Every client connection costs the agent a descriptor; the soft default of 1024 is soon used up.
void raiseOpenFileLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::unique_ptr<zmq::context_t> makeBusContext()
{
    try {
        return std::make_unique<zmq::context_t>(1, 1023);
    } catch (const zmq::error_t& error) {
        // The IPC thread then reports that the bus could not start; the rest of the agent still works.
        toolbox::log::NormalLog(QStringLiteral("error"), kLogSource, __LINE__)
            << QStringLiteral("msg bus context failed") << QString::fromUtf8(error.what());
        return nullptr;
    }
}

// The run is over: stop the workers (the IPC worker ends the broker before it returns), then let go of the
// lock, the log and the bus in that order. A worker still inside a long step after the wait would use the
// bus's context and the manager, so then the process ends at once.
int shutDown(WorkThreadManager& manager, std::unique_ptr<zmq::context_t> context)
{
    logMessage(__LINE__, QStringLiteral("releaseServiceMutex"));
    manager.stop();
    const bool workersDone = manager.waitForDone(kWorkerWaitMs);
    toolbox::process::releaseServiceMutex();
    toolbox::log::Logger::get()->stopWork();
    QFile::remove(kLogFile);
    if (!workersDone)
        _exit(0);
    // Completions of the print queue may still publish. Init waits for a sender making its socket on the
    // context; later senders find no context and make none, and a socket made before ends its send when
    // the context goes.
    PostwayNameSpace::Postway::Init(nullptr);
    context.reset();
    return 0;
}

// The autostart entry starts the agent with the one argument "run".
bool startedWithTheSystem()
{
    const QStringList arguments = QCoreApplication::arguments();
    return arguments.size() == 2 && arguments[1] == QLatin1String("run");
}

} // namespace

int runAgent(int argc, char* argv[])
{
    toolbox::log::setUpConsoleEcho();
    // Its log lives in the program folder, never where the agent was started from.
    if (!toolbox::utility::setPluginsDir(argc, argv) || !toolbox::enterProgramFolder())
        return 1;
    QApplication app(argc, argv);
    initAgentIcons();
    // The message boxes carry it, for the task bar and the window switcher.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":applicationIcon/kivra_agent.ico")));
    CrashHandler::install();

    // The lock, the port table and the bus keys live there; without it no other program could find us.
    QString noRuntimeFolder;
    if (hostos::privateRuntimeFolder(&noRuntimeFolder).isEmpty()) {
        std::fprintf(stderr, "kivra_agent: no private runtime folder: %s\n", qUtf8Printable(noRuntimeFolder));
        return 1;
    }
    // Creating the lock is the test: two agents started together cannot both pass.
    if (!toolbox::process::createServiceMutex())
        return 1;
    logMessage(__LINE__, QStringLiteral("createServiceMutex"));
    raiseOpenFileLimit();
    // Only the lock's holder writes the agent's keys; valid ones are kept for the peers that outlive us.
    // Without one the broker refuses to start, and the agent runs on without its IPC service.
    if (!PostwayNameSpace::BusKeys::CreateOrKeep())
        toolbox::log::NormalLog(QStringLiteral("error"), kLogSource, __LINE__)
            << QStringLiteral("msg bus init failed");

    if (!initRunEnvironment())
        return endWithoutRunEnvironment();

    // The run's workers end with this function, before the application: made here, on the GUI thread.
    WorkThreadManager manager;
    WorkThreadManager::setAgentManager(&manager);
    std::unique_ptr<zmq::context_t> context = makeBusContext();
    PostwayNameSpace::Postway::Init(context.get());
    // The crash files of earlier runs go out before any request is served.
    storeops::utility::feedBackCrashInfo();
    CrashHandler::reopenReportFolder();
    registerWorkThreads(&manager);
    // Started by the session's autostart entry: the profiles that start with the system get their main
    // programs, which count as clients until they hold their locks.
    if (startedWithTheSystem())
        storeops::utility::launchAutoStartApp(ThriftHandler::startKivra);

    app.exec();
    return shutDown(manager, std::move(context));
}

} // namespace kivra_agent
