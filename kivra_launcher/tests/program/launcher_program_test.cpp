// The built launcher as the user starts it: a copy in a temporary program folder, run in that folder,
// on the offscreen platform. Every test process has its own runtime folder, so its locks are its own.
#include <toolbox/process.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace {

const QStringList kMarkers
    = { QStringLiteral("debug_launcher_tag"), QStringLiteral("ignore_certificate_error_tag"),
          QStringLiteral("ignore_certicifate_tag"), QStringLiteral("ignore_certicifate_error_tag") };

// A program folder holding only the launcher: no agent can be started from it.
class ProgramFolder
{
public:
    ProgramFolder()
    {
        ok_ = dir_.isValid()
            && QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/kivra_launcher"),
                dir_.filePath(QStringLiteral("kivra_launcher")));
    }
    bool ok() const { return ok_; }
    QString path() const { return dir_.path(); }
    QStringList markers() const
    {
        QStringList found;
        for (const QString& marker : kMarkers)
            if (QFile::exists(dir_.filePath(marker)))
                found << marker;
        return found;
    }
    QStringList dumps() const
    {
        return QDir(dir_.filePath(QStringLiteral("report")))
            .entryList({ QStringLiteral("*.dmp") }, QDir::Files);
    }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

struct LauncherRun
{
    bool finished = false;
    int exitCode = -1;
    qint64 elapsedMs = 0;
};

LauncherRun runLauncher(const ProgramFolder& folder, const QStringList& arguments, int boundMs)
{
    QProcess process;
    process.setWorkingDirectory(folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(folder.path() + QStringLiteral("/kivra_launcher"), arguments);
    LauncherRun run;
    run.finished = process.waitForStarted(5000) && process.waitForFinished(boundMs)
        && process.exitStatus() == QProcess::NormalExit;
    run.elapsedMs = timer.elapsed();
    run.exitCode = process.exitCode();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    return run;
}

TEST(LauncherProgramTest, ASecondLauncherEndsAtOnceWithoutMarkers)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(toolbox::process::createLauncherMutex());
    for (const QString& argument : { QStringLiteral("-d"), QStringLiteral("-ic") }) {
        const LauncherRun run = runLauncher(folder, { argument }, 20000);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(folder.markers().isEmpty()) << folder.markers().join(' ').toStdString();
    }
    toolbox::process::releaseLauncherMutex();
}

// Without an agent the launcher gives up after nine starts, 1 s apart, with -1 (255), writes no dump,
// and leaves no marker, whatever switch it was given.
class NoAgentTest : public ::testing::TestWithParam<QStringList>
{
};

TEST_P(NoAgentTest, EndsWithMinusOneAfterAboutNineSecondsLeavingNoMarker)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    const LauncherRun run = runLauncher(folder, GetParam(), 30000);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_GE(run.elapsedMs, 8500);
    EXPECT_LT(run.elapsedMs, 20000);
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
