#include "hostos/sys/desktop.h"
#include "hostos/win/process.h"
#include "hostos/win/shell.h"

#include "support/fake_program.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hostos::win;

namespace {

class RunCommandTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString programFolder() const
    {
        const QString folder = dir.filePath(QStringLiteral("program folder"));
        QDir().mkpath(folder);
        return folder;
    }

    QTemporaryDir dir;
};

} // namespace

// Nobody reads the child's output: a child that writes more than any pipe holds still runs to its end.
TEST_F(RunCommandTest, WaitingModesRunTheProgramToItsEnd)
{
    const QString program = programFolder() + QStringLiteral("/noisy");
    const QString record = dir.filePath(QStringLiteral("argv"));
    ASSERT_TRUE(writeScript(program,
        "head -c 1048576 /dev/zero\n"
        "head -c 1048576 /dev/zero >&2\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$1\"\n"
        "pwd >> \"$1\"\n"));

    for (const RunMode mode : { RunMode::Wait, RunMode::WaitHidden }) {
        SCOPED_TRACE(static_cast<int>(mode));
        QFile::remove(record);
        EXPECT_EQ(runCommand(program, QLatin1Char('"') + record + QStringLiteral(R"(" "two words" x)"), mode),
            ErrorCode::Success);
        EXPECT_TRUE(QFile::exists(record)) << "returned before the program ended";
        EXPECT_EQ(waitForLines(record),
            (QStringList { record, QStringLiteral("two words"), QStringLiteral("x"), programFolder() }));
    }
}

// A path relative to the caller's folder still names the program once the child is in its own folder.
TEST_F(RunCommandTest, RelativeProgramPathRunsInTheProgramsFolder)
{
    const QString record = dir.filePath(QStringLiteral("argv"));
    ASSERT_TRUE(writeArgvRecorder(programFolder() + QStringLiteral("/recorder"), record));
    const QString callerFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    const ErrorCode result
        = runCommand(QStringLiteral("program folder/recorder"), QStringLiteral("run"), RunMode::Wait);
    QDir::setCurrent(callerFolder);
    EXPECT_EQ(result, ErrorCode::Success);
    EXPECT_EQ(waitForLines(record), (QStringList { QStringLiteral("run"), programFolder() }));
}

TEST_F(RunCommandTest, DetachedModeReturnsWhileTheProgramRuns)
{
    const QString program = programFolder() + QStringLiteral("/sleeper");
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    ASSERT_TRUE(writeScript(program, "echo $$ > \"$1.part\"\nmv \"$1.part\" \"$1\"\nexec sleep 600\n"));

    ASSERT_EQ(runCommand(program, QLatin1Char('"') + pidFile + QLatin1Char('"'), RunMode::Detached),
        ErrorCode::Success);
    const QStringList lines = waitForLines(pidFile);
    ASSERT_EQ(lines.size(), 1);
    const pid_t pid = lines.first().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0) << "the program should still be running";
    ::kill(pid, SIGTERM);
}

TEST_F(RunCommandTest, MissingProgramFailsInEveryMode)
{
    const QString missing = dir.filePath(QStringLiteral("missing"));
    for (const RunMode mode : { RunMode::Wait, RunMode::WaitHidden, RunMode::Detached }) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(runCommand(missing, QStringLiteral("run"), mode), ErrorCode::Failure);
    }
}

namespace {

// A socket, a file and a pipe, none of them closed on exec: what a child must not get.
class InheritableDescriptors
{
public:
    explicit InheritableDescriptors(const QString& file)
    {
        held_ = { ::socket(AF_INET, SOCK_STREAM, 0),
            ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT, 0600) };
        int ends[2];
        if (::pipe(ends) == 0)
            held_.insert(held_.end(), { ends[0], ends[1] });
    }
    ~InheritableDescriptors()
    {
        for (const int fd : held_)
            ::close(fd);
    }
    bool areInheritable() const
    {
        for (const int fd : held_) {
            if (fd < 0 || ::fcntl(fd, F_GETFD) != 0)
                return false;
        }
        return held_.size() == 4;
    }

private:
    std::vector<int> held_;
};

// The programs the system starts, each played by the start probe under its name in a folder on PATH.
class StartedProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(bin()));
        for (const char* name : { "probe", "pkexec", "system-config-printer", "xdg-open" })
            ASSERT_TRUE(QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/hostos_test_start_probe"),
                bin() + QLatin1Char('/') + QLatin1String(name)));
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin()) + ':' + oldPath_);
    }
    void TearDown() override { qputenv("PATH", oldPath_); }

    QString bin() const { return dir.filePath(QStringLiteral("bin")); }
    QString probe() const { return bin() + QStringLiteral("/probe"); }
    // What the copy of that name recorded: descriptors, session, standard input, folder, arguments.
    QStringList record(const QString& name) const
    {
        return waitForLines(bin() + QLatin1Char('/') + name + QStringLiteral(".record"));
    }
    // Its environment, one "NAME=value" a line; there once its record is.
    QStringList environment(const QString& name) const
    {
        return waitForLines(bin() + QLatin1Char('/') + name + QStringLiteral(".environment"));
    }

    struct Way
    {
        const char* name;
        const char* program; // the copy of the probe that plays the started program
        std::function<bool()> start;
    };
    // Every way our programs start another: the agent, the main program and the launcher are started
    // with startProgram, commands with runCommand, the installer's helper with runCommandAdmin.
    std::vector<Way> everyWayOfStarting() const
    {
        return {
            { "startProgram", "probe",
                [this] { return hostos::win::startProgram(probe(), { "a b" }, bin()); } },
            { "runCommand detached", "probe",
                [this] {
                    return hostos::win::runCommand(
                               probe(), QStringLiteral("\"a b\""), hostos::win::RunMode::Detached)
                        == ErrorCode::Success;
                } },
            { "runCommand waiting", "probe",
                [this] {
                    return hostos::win::runCommand(
                               probe(), QStringLiteral("\"a b\""), hostos::win::RunMode::Wait)
                        == ErrorCode::Success;
                } },
            { "runCommandAdmin waiting", "pkexec",
                [this] {
                    return hostos::win::runCommandAdmin(
                               probe(), QStringLiteral("\"a b\""), hostos::win::RunAdminMode::Wait)
                        == ErrorCode::Success;
                } },
            { "printer panel", "system-config-printer", [] { return hostos::win::launchPrinterPanel(); } },
            { "browser", "xdg-open",
                [] { return hostos::sys::launchDefaultBrowser(QStringLiteral("https://x/")); } },
        };
    }
    // Starts the program that way, its earlier record gone; true once it has recorded.
    bool startAndRecord(const Way& way) const
    {
        const QString record
            = bin() + QLatin1Char('/') + QLatin1String(way.program) + QStringLiteral(".record");
        QFile::remove(record);
        return way.start() && !waitForLines(record).isEmpty();
    }

    QTemporaryDir dir;

private:
    QByteArray oldPath_;
};

} // namespace

// Whichever way a program starts another, the child gets the standard streams only (its input the null
// device), in a session of its own: never the caller's sockets, files or pipes.
TEST_F(StartedProgramTest, EveryWayOfStartingGivesOnlyTheStandardStreamsInASessionOfItsOwn)
{
    const InheritableDescriptors held(dir.filePath(QStringLiteral("held file")));
    ASSERT_TRUE(held.areInheritable());
    const QString callerSession = QString::number(::getsid(0));
    for (const Way& way : everyWayOfStarting()) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(startAndRecord(way));
        const QStringList lines = record(QString::fromLatin1(way.program));
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[0], QStringLiteral("0 1 2"));
        EXPECT_NE(lines[1], callerSession);
        EXPECT_EQ(lines[2], QStringLiteral("/dev/null"));
    }
}

// The program started detached is no child of the caller, and the process that started it is gone:
// nothing is left for the caller to reap.
TEST_F(StartedProgramTest, ADetachedProgramLeavesNoChildBehind)
{
    ASSERT_TRUE(hostos::win::startProgram(probe(), { QStringLiteral("one argument") }, bin()));
    const QStringList lines = record(QStringLiteral("probe"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[3], bin());
    EXPECT_EQ(lines[4], QStringLiteral("one argument"));
    siginfo_t child {};
    EXPECT_EQ(::waitid(P_ALL, 0, &child, WEXITED | WNOHANG | WNOWAIT), -1);
    EXPECT_EQ(errno, ECHILD);
}

namespace {

// A library's fork handler that, in the child, waits for a lock which another thread of the parent held at
// the fork: such a child never gets to its exec. Only while `blocking` is set. The child first writes its
// process id to `heldChildren`, so that a test that fails can end it.
std::mutex heldAtTheFork;
std::atomic<bool> blocking { false };
int heldChildren[2] = { -1, -1 };

void childWaitsForTheLock()
{
    if (blocking) {
        const pid_t self = ::getpid();
        const ssize_t written = ::write(heldChildren[1], &self, sizeof self);
        static_cast<void>(written);
        heldAtTheFork.lock();
        heldAtTheFork.unlock();
    }
}

// Kills the children that the handler holds: each start that waited for one then fails, and comes back.
void endHeldChildren()
{
    pid_t child = 0;
    while (::read(heldChildren[0], &child, sizeof child) == static_cast<ssize_t>(sizeof child))
        ::kill(child, SIGKILL);
}

} // namespace

// A start runs none of the fork handlers libraries registered: one that waits in the child for a lock
// another thread held (an allocator's, say) would keep the child from its exec for ever. Should the start
// wait all the same, the test ends the child it holds, so that no child is left holding the test's output.
TEST_F(StartedProgramTest, AForkHandlerThatWaitsForALockHoldsNoStartBack)
{
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, childWaitsForTheLock); });
    ASSERT_EQ(::pipe2(heldChildren, O_CLOEXEC | O_NONBLOCK), 0);
    std::unique_lock<std::mutex> held(heldAtTheFork);
    blocking = true;
    // The thread owns what it uses: should its start never come back, it outlives the test.
    const auto started = std::make_shared<std::promise<bool>>();
    std::future<bool> result = started->get_future();
    std::thread start([started, program = probe(), folder = bin()] {
        started->set_value(hostos::win::startProgram(program, {}, folder));
    });
    // A guard against a start that never comes back, not a measure of speed.
    const bool cameBack = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    blocking = false;
    held.unlock();
    if (!cameBack)
        endHeldChildren();
    if (result.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
        start.join();
    else
        start.detach();
    ::close(heldChildren[0]);
    ::close(heldChildren[1]);
    ASSERT_TRUE(cameBack) << "the start waited for the fork handler";
    EXPECT_TRUE(result.get());
    EXPECT_FALSE(record(QStringLiteral("probe")).isEmpty());
}

// A start that cannot happen (no such program, on PATH or at its path, or no such folder) fails.
TEST_F(StartedProgramTest, AStartWithoutProgramOrFolderFails)
{
    EXPECT_FALSE(hostos::win::startProgram(dir.filePath(QStringLiteral("missing")), {}));
    EXPECT_FALSE(hostos::win::startProgram(QStringLiteral("no-such-program-on-path"), {}));
    EXPECT_FALSE(hostos::win::startProgram(probe(), {}, dir.filePath(QStringLiteral("missing folder"))));
    EXPECT_FALSE(hostos::win::startProgram(QString(), {}));
}

namespace {

// The environment a program's web engine set-up leaves: web security off and certificate errors ignored
// (after the switches the program was given), the sandbox off, the engine's own locales; the program
// was given its switches and a variable of the user's. The set-up may add switches twice.
const QString kEngineVariablePattern
    = QStringLiteral("^QTWEBENGINE_(CHROMIUM_FLAGS|DISABLE_SANDBOX|LOCALES_PATH|RESOURCES_PATH)=");

class EngineSetUp
{
public:
    EngineSetUp()
    {
        for (const char* name : kEngineVariables)
            qunsetenv(name);
        qputenv("KIVRA_TEST_USERS_OWN", "kept");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--users-own-switch");
        hostos::win::setForThisProcessOnly(
            "QTWEBENGINE_CHROMIUM_FLAGS", "--users-own-switch --disable-web-security");
        hostos::win::setForThisProcessOnly("QTWEBENGINE_CHROMIUM_FLAGS",
            "--users-own-switch --disable-web-security --ignore-certificate-errors");
        hostos::win::setForThisProcessOnly("QTWEBENGINE_DISABLE_SANDBOX", "1");
        hostos::win::setForThisProcessOnly("QTWEBENGINE_LOCALES_PATH", "/engine/locales");
    }
    ~EngineSetUp()
    {
        hostos::win::restoreEnvironment();
        qunsetenv("KIVRA_TEST_USERS_OWN");
        for (const char* name : kEngineVariables)
            qunsetenv(name);
    }

private:
    static constexpr const char* kEngineVariables[] = { "QTWEBENGINE_CHROMIUM_FLAGS",
        "QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_LOCALES_PATH", "QTWEBENGINE_RESOURCES_PATH" };
};

} // namespace

// A program started by one whose engine turned its protections off gets the environment its starter was
// given: were the engine's switches passed on, the system's browser (when built on the same engine) or
// another program of ours would run with web security, certificate checks and the sandbox off.
TEST_F(StartedProgramTest, EveryWayOfStartingGivesTheEnvironmentTheCallerWasGiven)
{
    const EngineSetUp engine;
    ASSERT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--ignore-certificate-errors"))
        << "the caller itself runs with the engine's settings";
    ASSERT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
    for (const Way& way : everyWayOfStarting()) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(startAndRecord(way));
        const QStringList variables = environment(QString::fromLatin1(way.program));
        const QString engineVariables
            = variables.filter(QRegularExpression(kEngineVariablePattern)).join(QLatin1Char(' '));
        EXPECT_EQ(engineVariables, QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--users-own-switch"));
        EXPECT_TRUE(variables.contains(QStringLiteral("KIVRA_TEST_USERS_OWN=kept")));
        EXPECT_TRUE(variables.contains(QStringLiteral("PATH=") + QString::fromLocal8Bit(qgetenv("PATH"))));
    }
}

// A test that set an engine up leaves the next a clean start: the programs started after it get this
// process's environment as it is now. A variable set for everyone reaches them, also one the engine
// had set for itself alone.
TEST_F(StartedProgramTest, AfterAnEngineSetUpEndsProgramsGetTheEnvironmentAsItIs)
{
    {
        const EngineSetUp engine;
    }
    qputenv("QTWEBENGINE_LOCALES_PATH", "/now/locales");
    hostos::win::setForThisProcessOnly("QTWEBENGINE_CHROMIUM_FLAGS", "--engine-only");
    hostos::win::setForEveryone("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray("--for-everyone"));
    hostos::win::setForEveryone("QTWEBENGINE_DISABLE_SANDBOX", std::nullopt);
    for (const Way& way : everyWayOfStarting()) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(startAndRecord(way));
        const QStringList variables = environment(QString::fromLatin1(way.program));
        QStringList engineVariables = variables.filter(QRegularExpression(kEngineVariablePattern));
        engineVariables.sort();
        EXPECT_EQ(engineVariables.join(QLatin1Char(' ')).toStdString(),
            "QTWEBENGINE_CHROMIUM_FLAGS=--for-everyone QTWEBENGINE_LOCALES_PATH=/now/locales");
    }
    hostos::win::restoreEnvironment();
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_LOCALES_PATH");
}
