// The launcher's start of the agent, made by a small program in a temporary program folder beside a
// stand-in agent that takes the agent's mutex as soon as it runs: the launcher goes on once the mutex is
// there, not after a fixed second.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(AgentStartTest, TheLauncherGoesOnAsSoonAsTheStartedAgentHoldsItsMutex)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString probe = folder.filePath(QStringLiteral("agent_call_probe"));
    for (const QString& copy : { probe, folder.filePath(QStringLiteral("kivra_agent")) })
        ASSERT_TRUE(QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/launcher_agent_call_probe"), copy));

    QProcess call;
    call.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    call.start(probe, { QStringLiteral("ensureAgentRunning") });
    ASSERT_TRUE(call.waitForFinished(60000));
    const QStringList answer = QString::fromUtf8(call.readAllStandardOutput()).split(QLatin1Char(' '));
    const QStringList held = readLines(folder.filePath(QStringLiteral("agent_held")));
    QFile(folder.filePath(QStringLiteral("agent_release"))).open(QIODevice::WriteOnly);
    ASSERT_EQ(answer.size(), 2);
    EXPECT_EQ(answer[0], QStringLiteral("true"));
    ASSERT_EQ(held.size(), 2);
    EXPECT_EQ(readLines(folder.filePath(QStringLiteral("agent_starts"))).size(), 1);
    // A wait of a whole second after the start would return about a second after the start, and so long
    // after the mutex appeared; a loaded machine still notices it within a few of its short steps.
    const qint64 noticedAfterMs = answer[1].trimmed().toLongLong() - held[0].toLongLong();
    EXPECT_GE(noticedAfterMs, 0);
    EXPECT_LT(noticedAfterMs, 500) << "noticed " << noticedAfterMs << " ms after the agent held its mutex";

    // The stand-in ends by itself once released; a stuck one goes now.
    const QDeadlineTimer bound(10000);
    while (::kill(held[1].toInt(), 0) == 0) {
        if (bound.hasExpired()) {
            ::kill(held[1].toInt(), SIGKILL);
            break;
        }
        QThread::msleep(20);
    }
}

} // namespace
