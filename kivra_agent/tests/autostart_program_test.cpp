// "Start with the system" from end to end, with the built agent in a program folder of its own beside a
// stub main program, in a private network: the profiles' option writes the agent's autostart entry, the
// session runs that entry's Exec line at log-on, and the agent so started starts the main programs of the
// profiles that want it and stays while they come up.
#include "support/agent_program.h"
#include "support/agent_world.h"

#include "desktop_file_reader.h"
#include "fake_program.h"

#include <testsupport/private_network.h>
#include <toolbox/ipc_define/response_msg.h>
#include <toolbox/process.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

using namespace agent_test;
using testsupport::expectPassedInPrivateNetwork;
using testsupport::runInPrivateNetwork;

namespace {

// The merchant's first run: three profiles (start with the system is on for new ones), the second turned
// off. Their ids, or a failure.
std::string setUpProfiles(AgentWorld& world, QList<int>& ids)
{
    REQUIRE(toolbox::process::createLauncherMutex(), "could not hold the launcher lock");
    ChildProcess agent;
    REQUIRE(agent.start(world.folder.agent(), world.folder.path()), "could not start the agent");
    REQUIRE(waitUntilAgentAnswers(), "the agent does not answer");
    for (const char* name : { "first", "second", "third" }) {
        const toolbox::ipc_define::ResponseMsg added = callRunningAgent(QStringLiteral("addProfile"),
            { QStringLiteral(R"({"username": "%1", "ksid": "k-%1"})").arg(QLatin1String(name)) });
        REQUIRE(added.success() && added.resultAt(0).toInt() >= 1, "addProfile failed");
        ids << added.resultAt(0).toInt();
    }
    const toolbox::ipc_define::ResponseMsg set = callRunningAgent(QStringLiteral("setUserConfig"),
        { ids[1], QStringLiteral(R"({"isLaunchAfterSystemStartupEnabled": false})") });
    REQUIRE(set.success() && set.resultAt(0).toBool(), "setUserConfig failed");
    agent.kill(SIGTERM);
    REQUIRE(agent.waitForExit(30000), "the agent did not end");
    toolbox::process::releaseLauncherMutex();
    return std::string();
}

std::string startWithTheSession()
{
    const std::string network = testsupport::bringUpIsolatedNetwork();
    REQUIRE(network.empty(), network);
    AgentWorld world;
    REQUIRE(world.folder.failure().isEmpty(), world.folder.failure().toStdString());
    // Each main program the agent starts appends its arguments; none takes a lock, so only the agent's
    // grace for programs it started keeps it from ending at its first client check.
    const QString starts = world.folder.file(QStringLiteral("kivra.starts"));
    REQUIRE(writeScript(world.folder.file(QStringLiteral("Kivra")),
                "printf '%s\\n' \"$*\" >> '" + QFile::encodeName(starts) + "'\n"),
        "could not write the stub");
    QList<int> ids;
    const std::string profiles = setUpProfiles(world, ids);
    REQUIRE(profiles.empty(), profiles);

    const QMap<QString, QString> entry
        = readDesktopEntry(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/autostart/青禾桌商家版.desktop"));
    const std::optional<QStringList> exec = splitExec(entry.value(QStringLiteral("Exec")));
    REQUIRE(exec && exec->size() == 2 && exec->first() == world.folder.agent(),
        "unexpected Exec line: " + entry.value(QStringLiteral("Exec")).toStdString());
    REQUIRE(!entry.value(QStringLiteral("Path")).isEmpty(), "the entry names no folder");

    world.infoAsked = false;
    ChildProcess agent;
    REQUIRE(agent.start(exec->first(), entry.value(QStringLiteral("Path")), exec->mid(1)),
        "could not run the entry");
    const QStringList expected { QStringLiteral("--profile=%1").arg(ids[0]),
        QStringLiteral("--profile=%1").arg(ids[2]) };
    const auto startedPrograms = [&starts] {
        QFile file(starts);
        QStringList lines;
        if (file.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    };
    QDeadlineTimer deadline(30000);
    while (startedPrograms().size() < expected.size() && !deadline.hasExpired())
        QThread::msleep(50);
    const QStringList started = startedPrograms();
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    REQUIRE(
        started == sortedExpected, "main programs started: " + started.join(QLatin1Char('|')).toStdString());

    // Past the first client check (6 s after the first update check) and well inside the grace.
    deadline.setRemainingTime(30000);
    while (!(world.infoAsked && world.sinceInfo.elapsed() > 12000) && !deadline.hasExpired())
        QThread::msleep(100);
    REQUIRE(world.infoAsked, "the agent never checked for updates");
    REQUIRE(agent.isRunning(), "the agent ended: " + exitText(agent.waitForExit(0)));
    return std::string();
}

} // namespace

TEST(AutostartProgram, TheSessionsEntryStartsTheProfilesThatWantItAndTheAgentStays)
{
    expectPassedInPrivateNetwork(runInPrivateNetwork(startWithTheSession));
}
