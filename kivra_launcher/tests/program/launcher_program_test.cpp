// The built launcher as the user starts it: a copy in a temporary program folder, run in that folder,
// on the offscreen platform. Every test process has its own runtime folder, so its locks are its own.
#include "program/launcher_program.h"

#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace {

using namespace launcher_program;

TEST(LauncherProgramTest, ASecondLauncherEndsAtOnceWithoutMarkers)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(toolbox::process::createLauncherMutex());
    for (const QString& argument : { QStringLiteral("-d"), QStringLiteral("-ic") }) {
        const LauncherRun run = runLauncher(folder, { argument }, kHangBoundMs);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(folder.markers().isEmpty()) << folder.markers().join(' ').toStdString();
    }
    toolbox::process::releaseLauncherMutex();
}

// Without an agent the launcher gives up after nine starts, 1 s apart (no sooner; a busy machine makes
// them take longer), with -1 (255), writes no dump, and leaves no marker, whatever switch it was given.
class NoAgentTest : public ::testing::TestWithParam<QStringList>
{
};

TEST_P(NoAgentTest, EndsWithMinusOneAfterAboutNineSecondsLeavingNoMarker)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    const LauncherRun run = runLauncher(folder, GetParam(), kHangBoundMs);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_GE(run.elapsedMs, 8500);
    EXPECT_TRUE(folder.markers().isEmpty()) << folder.markers().join(' ').toStdString();
    EXPECT_TRUE(folder.dumps().isEmpty());
    // Its mutex went with it.
    EXPECT_FALSE(toolbox::process::hasLauncherRunning());
}

INSTANTIATE_TEST_SUITE_P(Switches, NoAgentTest,
    ::testing::Values(QStringList { QStringLiteral("-d") }, QStringList { QStringLiteral("-ic") },
        QStringList { QStringLiteral("-D") }, QStringList { QStringLiteral("-d"), QStringLiteral("-ic") },
        QStringList {}),
    [](const ::testing::TestParamInfo<QStringList>& info) {
        QStringList names;
        for (const QString& argument : info.param)
            names << (argument.mid(1) == argument.mid(1).toLower()
                    ? argument.mid(1)
                    : QStringLiteral("upper") + argument.mid(1));
        return names.isEmpty() ? std::string("none") : names.join('_').toStdString();
    });

} // namespace
