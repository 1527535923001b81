#include "hostos/win/process.h"

#include "support/fake_program.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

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
