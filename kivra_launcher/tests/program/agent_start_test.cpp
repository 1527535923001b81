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

// The process ids of the stand-in's starts, and of those that found the mutex taken, sorted.
struct Starts
{
    QStringList started;
    QStringList refused;
};

Starts readStarts(const QString& path)
{
    Starts starts;
    for (const QString& line : readLines(path)) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() == 2 && words[1] == QLatin1String("started"))
            starts.started << words[0];
        if (words.size() == 2 && words[1] == QLatin1String("refused"))
            starts.refused << words[0];
    }
    starts.started.sort();
    starts.refused.sort();
    return starts;
}

// The starts once all but one have refused, or when the bound passed.
Starts settledStarts(const QString& path)
{
    const QDeadlineTimer bound(kHangBoundMs);
    Starts starts = readStarts(path);
    while (starts.refused.size() + 1 < starts.started.size() && !bound.hasExpired()) {
        QThread::msleep(20);
        starts = readStarts(path);
    }
    return starts;
}

// Ends every start of the stand-in still running when the test ends, however it ends, and waits until
// they are gone with their mutex: only processes of this folder's stand-in, as a process id may have been
// given anew.
class StandIns
{
public:
    explicit StandIns(const QTemporaryDir& folder)
        : folder_(folder)
    {
    }
    ~StandIns()
    {
        const QString standIn = folder_.filePath(QStringLiteral("kivra_agent"));
        const QDeadlineTimer bound(kHangBoundMs);
        for (const QString& pid : readStarts(folder_.filePath(QStringLiteral("agent_starts"))).started) {
            const QString exe = QStringLiteral("/proc/%1/exe").arg(pid);
            if (QFile::symLinkTarget(exe) == standIn)
                ::kill(static_cast<pid_t>(pid.toLongLong()), SIGKILL);
            while (QFile::symLinkTarget(exe) == standIn && !bound.hasExpired())
                QThread::msleep(20);
        }
    }

private:
    const QTemporaryDir& folder_;
};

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
    ASSERT_FALSE(toolbox::process::hasServiceRunning()) << "an agent's mutex is held before the start";
    const StandIns standIns(folder);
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
    ASSERT_EQ(answer.size(), 2);
    EXPECT_EQ(answer[0], QStringLiteral("true"));

    // Every start but the holder ends refused, and the holder keeps its mutex through them.
    const Starts starts = settledStarts(folder.filePath(QStringLiteral("agent_starts")));
    QStringList others = starts.started;
    EXPECT_EQ(others.removeAll(held[1]), 1) << "the holder is not one of the starts";
    EXPECT_EQ(starts.refused, others);
    EXPECT_GE(starts.started.size(), GetParam().fewestStarts);
    EXPECT_LE(starts.started.size(), kMostStarts);
    EXPECT_EQ(::kill(static_cast<pid_t>(held[1].toLongLong()), 0), 0) << "the holder ended";
    EXPECT_TRUE(toolbox::process::hasServiceRunning()) << "the agent's mutex is gone";
}

INSTANTIATE_TEST_SUITE_P(AgentStarts, AgentStartTest,
    testing::Values(AgentStart { "AtOnce", false, 1 }, AgentStart { "Late", true, 2 }),
    [](const testing::TestParamInfo<AgentStart>& info) { return std::string(info.param.name); });

} // namespace
