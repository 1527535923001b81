#include "crash_handler/crash_handler.h"

#include <faultcatch/faultcatch.h>
#include <storeops/service_utility/notify.h>
#include <toolbox/log/logger.h>
#include <toolbox/own_file.h>
#include <toolbox/process.h>
#include <toolbox/report_files.h>

#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace kivra_agent {
namespace {

// The dump's name as the report files are named.
const char kDumpName[] = "KV_LOCAL_SERVICE_NAME";
const QString kLogFile = QStringLiteral("service_log");
const int kCrashSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };

// Shared between the signal handler and the crash thread, set up before either runs. The handler touches
// only these, with async-signal-safe calls.
struct CrashChannel
{
    int wakeRead = -1;
    int wakeWrite = -1;
    int doneRead = -1;
    int doneWrite = -1;
    char dumpPath[PATH_MAX] = {};
    unsigned overallBoundSeconds = 45;
};

CrashChannel channel;
CrashHandler::Environment environment;
std::string reportFolder;

void copyText(char* target, std::size_t size, const char* source)
{
    std::size_t i = 0;
    for (; i + 1 < size && source[i] != '\0'; ++i)
        target[i] = source[i];
    target[i] = '\0';
}

// Runs inside the signal handler, on the crashed thread, after the dump is written.
void onCrash(const Faultcatch::ExceptionInfo& crash)
{
    if (channel.wakeWrite < 0)
        return;
    // Whatever hangs from here on, the process ends.
    alarm(channel.overallBoundSeconds);
    copyText(channel.dumpPath, sizeof channel.dumpPath, crash.dumpPath);
    const char wake = 1;
    if (write(channel.wakeWrite, &wake, 1) != 1)
        return;
    pollfd done { channel.doneRead, POLLIN, 0 };
    const int boundMs = static_cast<int>(channel.overallBoundSeconds) * 1000;
    while (poll(&done, 1, boundMs) < 0 && errno == EINTR) { }
}

// The log thread may be what crashed or hold a lock the crash left taken: wait for its stop only so long.
bool stopLogWithin(int boundMs)
{
    struct Outcome
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool stopped = false;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome] {
        const bool stopped = environment.stopLog();
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->done = true;
        outcome->stopped = stopped;
        outcome->finished.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(outcome->mutex);
    return outcome->finished.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return outcome->done; })
        && outcome->stopped;
}

void printLine(const char* text, const char* value = "")
{
    std::fprintf(stdout, "%s%s\n", text, value);
    std::fflush(stdout);
}

} // namespace

bool CrashHandler::install()
{
    Environment env;
    env.closeClients = [] { storeops::utility::closeRelationalExe(); };
    env.stopLog = [] { return toolbox::log::Logger::get()->stopWork(); };
    env.launchLauncher = [] { toolbox::process::launchLauncherFromServices(); };
    return install(std::move(env), toolbox::utility::privateReportDir());
}

bool CrashHandler::install(Environment env, const QString& reportDir)
{
    environment = std::move(env);
    channel.overallBoundSeconds = environment.overallBoundSeconds;
    int wake[2];
    int done[2];
    if (pipe2(wake, O_CLOEXEC) != 0)
        return false;
    if (pipe2(done, O_CLOEXEC) != 0) {
        close(wake[0]);
        close(wake[1]);
        return false;
    }
    channel.wakeRead = wake[0];
    channel.doneRead = done[0];
    channel.doneWrite = done[1];

    // The crash thread must never take a crash signal itself: the crashed thread waits for it.
    sigset_t crashSignals;
    sigset_t previous;
    sigemptyset(&crashSignals);
    for (const int signo : kCrashSignals)
        sigaddset(&crashSignals, signo);
    pthread_sigmask(SIG_BLOCK, &crashSignals, &previous);
    std::thread(crashThread).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    channel.wakeWrite = wake[1];

    reportFolder = QFile::encodeName(reportDir).toStdString();
    if (!reportFolder.empty())
        Faultcatch::SetReportFolder(reportFolder, kDumpName);
    return Faultcatch::Register(onCrash);
}

void CrashHandler::reopenReportFolder()
{
    if (!reportFolder.empty())
        Faultcatch::SetReportFolder(reportFolder, kDumpName);
}

void CrashHandler::crashThread()
{
    char wake = 0;
    while (read(channel.wakeRead, &wake, 1) != 1) {
        if (errno != EINTR)
            return;
    }
    printLine("crashed ");
    environment.closeClients();

    const QString dumpPath = QFile::decodeName(channel.dumpPath);
    if (!dumpPath.isEmpty())
        printLine("create mini dump: ", channel.dumpPath);

    const bool logComplete = stopLogWithin(environment.logStopBoundMs);
    // Only the agent's own log goes with the report: a link in its place would send its target along. The
    // copy reads the very file that was checked, whatever takes its name meanwhile.
    const int log = logComplete && !dumpPath.isEmpty() ? toolbox::openOwnFile(kLogFile, O_RDONLY) : -1;
    if (log >= 0) {
        const QString copy = dumpPath + QStringLiteral(".log");
        if (toolbox::copyToNewFile(log, copy))
            toolbox::utility::addReportFileRecord(copy);
        close(log);
    }
    QFile::remove(kLogFile);

    std::this_thread::sleep_for(std::chrono::milliseconds(environment.launchDelayMs));
    environment.launchLauncher();

    const char done = 1;
    if (write(channel.doneWrite, &done, 1) != 1)
        return;
}

} // namespace kivra_agent
