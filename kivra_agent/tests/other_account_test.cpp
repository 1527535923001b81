// Another local account (B, acting through setpriv) against the user's runtime files and running agent:
// it reads no key, makes nothing in the private runtime folder, holds none of the locks and gets no
// answer; folders it made beforehand where the user's programs once looked stop none of them. Needs root
// (to act as B); skipped otherwise.
#include "support/agent_program.h"
#include "support/agent_world.h"
#include "support/bus_call.h"

#include <hostos/runtime_folder.h>
#include <testsupport/hang_bound.h>
#include <testsupport/other_account.h>
#include <testsupport/private_network.h>
#include <toolbox/config.h>
#include <toolbox/ipc_define/request_msg.h>
#include <toolbox/process.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace agent_test;
using testsupport::kHangBoundMs;
using testsupport::OtherAccount;

namespace {

const QString kLockPrefix = QStringLiteral("7d1c0a93e5b24f68c07e31a9d2b58f4460e9c1b7_");

QStringList lockFiles(const QString& folder)
{
    QStringList files;
    for (const char* kind : { "KV_LOCAL_SERVICE_NAME", "KV_LAUNCHER_NAME", "Kivra" })
        files << QDir(folder).filePath(kLockPrefix + QString::fromLatin1(kind) + QStringLiteral(".lock"));
    return files;
}

// One line per target, each ending as expected.
std::string expectEach(const QStringList& lines, int count, const QString& ending, const char* what)
{
    REQUIRE(lines.size() == count, std::string(what) + ": " + lines.join(" | ").toStdString());
    for (const QString& line : lines)
        REQUIRE(line.endsWith(ending), std::string(what) + ": " + line.toStdString());
    return std::string();
}

std::string checkRefused(const QStringList& lines, int count, const char* what)
{
    REQUIRE(lines.size() == count, std::string(what) + ": " + lines.join(" | ").toStdString());
    for (const QString& line : lines)
        REQUIRE(line.contains(QStringLiteral(" refused: ")), std::string(what) + ": " + line.toStdString());
    return std::string();
}

// Starts the user's agent in the world's program folder and waits until a program of the user, started
// now with this process's environment, reaches it.
std::string startAgentAndCall(AgentWorld& world, ChildProcess& agent)
{
    REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
    REQUIRE(agent.start(world.folder.agent(), world.folder.path()), "could not start the agent");
    QString answer;
    for (int attempt = 0; attempt < 30 && answer != QLatin1String("answered"); ++attempt) {
        REQUIRE(agent.isRunning(), "the agent ended: " + exitText(agent.waitForExit(0)));
        QProcess probe;
        probe.start(QStringLiteral(KIVRA_BIN_DIR "/agent_test_probe"), { QStringLiteral("call") });
        probe.waitForFinished(20000);
        answer = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    }
    REQUIRE(answer == QLatin1String("answered"),
        "no program of the user reaches the agent: " + answer.toStdString());
    return std::string();
}

TEST(OtherAccountTest, ReadsMakesLocksAndCallsNothingOfTheUsers)
{
    OtherAccount other;
    if (const std::string why = other.prepare(); !why.empty())
        GTEST_SKIP() << why;
    testsupport::expectPassedInPrivateNetwork(testsupport::runInPrivateNetwork([&other]() -> std::string {
        const std::string network = testsupport::bringUpIsolatedNetwork();
        REQUIRE(network.empty(), network);
        AgentWorld world;
        ChildProcess agent;
        REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");
        const std::string started = startAgentAndCall(world, agent);
        REQUIRE(started.empty(), started);

        const QString folder = hostos::privateRuntimeFolder();
        const QStringList secrets = { QDir(folder).filePath(QStringLiteral("bus_agent_keys")),
            QDir(folder).filePath(QStringLiteral("bus_agent_public_key")),
            QDir(folder).filePath(QStringLiteral("bus_client_keys")),
            QDir(folder).filePath(QStringLiteral("Dumel_Kivra_PORT_LIST")) };
        for (const QString& file : secrets)
            REQUIRE(QFile::exists(file), "no " + file.toStdString());
        std::string failure = checkRefused(other.runIntruder(QStringList { "read" } + secrets), 4, "read");
        REQUIRE(failure.empty(), failure);
        failure = checkRefused(
            other.runIntruder({ "make", QDir(folder).filePath(QStringLiteral("theirs")) }), 1, "make");
        REQUIRE(failure.empty(), failure);
        failure = checkRefused(other.runIntruder(QStringList { "lock" } + lockFiles(folder)), 3, "lock");
        REQUIRE(failure.empty(), failure);

        toolbox::Config* ports = toolbox::Config::get();
        const QStringList calls = other.runIntruder(
            { "call", QString::number(ports->clientSendPort()), QString::number(ports->serverRecvPort()),
                QString::number(ports->serverSendPort()), QString::number(ports->clientRecvPort()) });
        REQUIRE(calls.size() == 4, "call: " + calls.join(" | ").toStdString());
        for (const QString& line : calls)
            REQUIRE(line.endsWith(QStringLiteral(" no answer")), "call: " + line.toStdString());
        REQUIRE(callAgent(ports->clientSendPort(),
                    toolbox::ipc_define::RequestMsg(QStringLiteral("noSuchOperation")).toStdString())
                    .has_value(),
            "the user's calls are no longer answered");
        return std::string();
    }));
}

// Where the other account could make names before the user's programs start: a shared folder named as
// $XDG_RUNTIME_DIR, and the shared temporary folder, where Qt puts its runtime folder without a usable one.
class FoldersMadeBeforehand : public ::testing::TestWithParam<bool>
{
};

TEST_P(FoldersMadeBeforehand, StopNoProgramOfTheUser)
{
    OtherAccount other;
    if (const std::string why = other.prepare(); !why.empty())
        GTEST_SKIP() << why;
    const bool withRuntimeVariable = GetParam();
    testsupport::expectPassedInPrivateNetwork(
        testsupport::runInPrivateNetwork([&other, withRuntimeVariable]() -> std::string {
            const std::string network = testsupport::bringUpIsolatedNetwork();
            REQUIRE(network.empty(), network);
            // A folder every account may write, as /tmp is.
            QTemporaryDir sharedDir(QStringLiteral("/tmp/kivra-shared-XXXXXX"));
            REQUIRE(sharedDir.isValid(), "no shared folder");
            const QString shared = sharedDir.path();
            REQUIRE(::chmod(QFile::encodeName(shared).constData(), 01777) == 0, "could not share the folder");

            // Where the user's programs once looked: $XDG_RUNTIME_DIR/kivra, and Qt's answer without a usable
            // $XDG_RUNTIME_DIR, "runtime-" and the user's name in the temporary folder. The other account
            // makes both first, open to all, and holds the locks in them.
            const passwd* user = getpwuid(geteuid());
            REQUIRE(user, "who am I?");
            const QStringList theirs = { QDir(shared).filePath(QStringLiteral("kivra")),
                QDir(shared).filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name)) };
            std::string failure = expectEach(
                other.runIntruder(QStringList { "make" } + theirs), 2, QStringLiteral(" made"), "make");
            REQUIRE(failure.empty(), failure);
            QProcess locks;
            other.startIntruder(locks, QStringList { "lock" } + lockFiles(theirs[0]) + lockFiles(theirs[1]));
            REQUIRE(locks.waitForStarted(kHangBoundMs), "the lock holder did not start");
            QStringList held;
            while (held.size() < 6 && (locks.canReadLine() || locks.waitForReadyRead(kHangBoundMs))) {
                while (locks.canReadLine())
                    held << QString::fromUtf8(locks.readLine()).trimmed();
            }
            failure = expectEach(held, 6, QStringLiteral(" locked"), "lock");
            REQUIRE(failure.empty(), failure);

            qputenv("TMPDIR", QFile::encodeName(shared));
            if (withRuntimeVariable)
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared));
            else
                qunsetenv("XDG_RUNTIME_DIR");
            AgentWorld world;
            ChildProcess agent;
            failure = startAgentAndCall(world, agent);
            locks.closeWriteChannel();
            locks.waitForFinished(10000);
            REQUIRE(failure.empty(), failure);
            return std::string();
        }));
}

INSTANTIATE_TEST_SUITE_P(
    Agent, FoldersMadeBeforehand, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
        return std::string(info.param ? "SharedXdgRuntimeDir" : "NoXdgRuntimeDir");
    });

} // namespace
