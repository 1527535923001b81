// The launcher's start of the agent, made by a small program in a temporary program folder beside a
// stand-in agent that takes the agent's mutex as the agent does: the launcher goes on once the mutex is
// there. How soon it notices is bench_launcher_agent_start's figure.
//
// An agent whose mutex comes later than the launcher's look for it (a busy machine) is started again.
// Such a second start finds the mutex taken or takes it first; either way exactly one start holds it,
// every other one ends without touching it, and the launcher goes on with the holder.
#include <testsupport/hang_bound.h>
#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <ostream>

namespace {

using testsupport::kHangBoundMs;

// The launcher gives up after this many starts of the agent.
constexpr int kMostStarts = 9;

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The process ids of the stand-in's starts with the given outcome ("started", "refused"), sorted.
QStringList startsSaying(const QString& path, const QString& outcome)
{
    QStringList pids;
    for (const QString& line : readLines(path)) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() == 2 && words[1] == outcome)
            pids << words[0];
    }
    pids.sort();
    return pids;
}

void endStandIn(qint64 pid)
{
    const QDeadlineTimer bound(kHangBoundMs);
    while (::kill(static_cast<pid_t>(pid), 0) == 0) {
        if (bound.hasExpired()) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            return;
        }
        QThread::msleep(20);
    }
}

struct AgentStart
{
    const char* name;
    bool late; // the stand-in tries for its mutex only once the launcher started it again
    int fewestStarts;
};

void PrintTo(const AgentStart& start, std::ostream* out)
{
    *out << start.name;
}

class AgentStartTest : public testing::TestWithParam<AgentStart>
{
};

TEST_P(AgentStartTest, TheLauncherGoesOnOnceTheStartedAgentHoldsItsMutex)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString probe = folder.filePath(QStringLiteral("agent_call_probe"));
    for (const QString& copy : { probe, folder.filePath(QStringLiteral("kivra_agent")) })
        ASSERT_TRUE(QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/launcher_agent_call_probe"), copy));
    if (GetParam().late) {
        ASSERT_TRUE(QFile(folder.filePath(QStringLiteral("agent_late"))).open(QIODevice::WriteOnly));
    }

    QProcess call;
    call.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    call.start(probe, { QStringLiteral("ensureAgentRunning") });
    ASSERT_TRUE(call.waitForFinished(kHangBoundMs));
    const QStringList answer = QString::fromUtf8(call.readAllStandardOutput()).split(QLatin1Char(' '));
    const QStringList held = readLines(folder.filePath(QStringLiteral("agent_held")));
    ASSERT_EQ(held.size(), 2);
    const qint64 holder = held[1].toLongLong();
    ASSERT_EQ(answer.size(), 2);
    EXPECT_EQ(answer[0], QStringLiteral("true"));

    // Every start but the holder ends refused, and the holder keeps its mutex through them.
    const QString starts = folder.filePath(QStringLiteral("agent_starts"));
    const QStringList started = startsSaying(starts, QStringLiteral("started"));
    const QDeadlineTimer bound(kHangBoundMs);
    while (startsSaying(starts, QStringLiteral("refused")).size() + 1 < started.size() && !bound.hasExpired())
        QThread::msleep(20);
    QStringList others = started;
    EXPECT_EQ(others.removeAll(held[1]), 1) << "the holder is not one of the starts";
    EXPECT_EQ(startsSaying(starts, QStringLiteral("refused")), others);
    EXPECT_GE(started.size(), GetParam().fewestStarts);
    EXPECT_LE(started.size(), kMostStarts);
    EXPECT_EQ(::kill(static_cast<pid_t>(holder), 0), 0) << "the holder ended";
    EXPECT_TRUE(toolbox::process::hasServiceRunning()) << "the agent's mutex is gone";

    // The stand-in ends by itself once released; a stuck one goes now.
    QFile(folder.filePath(QStringLiteral("agent_release"))).open(QIODevice::WriteOnly);
    endStandIn(holder);
}

INSTANTIATE_TEST_SUITE_P(AgentStarts, AgentStartTest,
    testing::Values(AgentStart { "AtOnce", false, 1 }, AgentStart { "Late", true, 2 }),
    [](const testing::TestParamInfo<AgentStart>& info) { return std::string(info.param.name); });

} // namespace
