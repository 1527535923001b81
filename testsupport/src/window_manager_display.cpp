#include "testsupport/window_manager_display.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 3000;
constexpr int kWindowManagerStarts = 3;

// Starts a program with standard input and output on /dev/null, standard error into errorFile (else
// /dev/null), fd 3 taken from extraFd when given, and the environment given. Returns its PID, or -1.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
    int extraFd, const std::string& errorFile = std::string())
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (extraFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, extraFd, 3);

    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

std::vector<std::string> environmentWith(const std::string& name, const std::string& value)
{
    std::vector<std::string> environment;
    const std::string prefix = name + "=";
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back(prefix + value);
    return environment;
}

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

} // namespace

WindowManagerDisplay::WindowManagerDisplay(Manager manager)
{
    if (!startServer())
        return;
    if (manager == Manager::None) {
        running_ = true;
        return;
    }
    if (!errorLog_.open()) {
        error_ = QStringLiteral("no temporary file for icewm's errors");
        return;
    }
    // icewm now and then ends right at start-up on a busy machine: start it again a few times. One
    // that runs without publishing its work area is not started twice.
    for (int attempt = 0; attempt < kWindowManagerStarts && !running_ && windowManagerPid_ < 0; ++attempt)
        running_ = startWindowManager() && waitForWorkArea();
}

WindowManagerDisplay::~WindowManagerDisplay()
{
    // The window manager first: it would complain about the lost server otherwise.
    stop(windowManagerPid_);
    stop(serverPid_);
}

bool WindowManagerDisplay::startServer()
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The server writes the display number it picked to fd 3, so that parallel tests never collide. With
    // -noreset it does not start afresh when its last client leaves, which would end the connections
    // still being set up (scripts/lib/services.sh says more).
    serverPid_
        = spawn({ "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset" },
            currentEnvironment(), pipeFds[1]);
    ::close(pipeFds[1]);
    if (serverPid_ < 0) {
        ::close(pipeFds[0]);
        error_ = QStringLiteral("Xvfb could not be started");
        return false;
    }

    std::string number;
    QElapsedTimer clock;
    clock.start();
    while (number.find('\n') == std::string::npos && clock.elapsed() < kStartTimeoutMs) {
        pollfd readable { pipeFds[0], POLLIN, 0 };
        const int left = static_cast<int>(kStartTimeoutMs - clock.elapsed());
        if (::poll(&readable, 1, left > 0 ? left : 0) <= 0)
            continue;
        char buffer[32];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    const QString trimmed = QString::fromStdString(number).trimmed();
    if (trimmed.isEmpty()) {
        error_ = QStringLiteral("Xvfb did not report its display");
        return false;
    }
    displayName_ = QLatin1Char(':') + trimmed;
    return true;
}

bool WindowManagerDisplay::startWindowManager()
{
    windowManagerPid_ = spawn({ "icewm" }, environmentWith("DISPLAY", displayName_.toStdString()), -1,
        QFile::encodeName(errorLog_.fileName()).toStdString());
    if (windowManagerPid_ < 0) {
        error_ = QStringLiteral("icewm could not be started");
        return false;
    }
    return true;
}

// The window manager is ready once it has published the work area, the desktop without its task bar.
bool WindowManagerDisplay::waitForWorkArea()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kStartTimeoutMs) {
        QProcess probe;
        probe.start(QStringLiteral("xprop"),
            { QStringLiteral("-display"), displayName_, QStringLiteral("-root"),
                QStringLiteral("_NET_WORKAREA") });
        if (probe.waitForFinished(5000) && probe.exitCode() == 0
            && probe.readAllStandardOutput().contains("_NET_WORKAREA(CARDINAL) ="))
            return true;
        int status = 0;
        if (::waitpid(windowManagerPid_, &status, WNOHANG) == windowManagerPid_) {
            windowManagerPid_ = -1;
            QFile log(errorLog_.fileName());
            log.open(QIODevice::ReadOnly);
            error_ = QStringLiteral("icewm ended at start-up: ")
                + QString::fromLocal8Bit(log.readAll().right(2000));
            return false;
        }
        QThread::msleep(50);
    }
    error_ = QStringLiteral("icewm published no work area in time");
    return false;
}

void WindowManagerDisplay::stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (clock.elapsed() > kStopTimeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        QThread::msleep(10);
    }
    pid = -1;
}

} // namespace testsupport
