// A crash of a main program while its threads log: the crash hook writes one dump and its index line,
// keeps the log and ends the process with 1, run after run, never hanging on a lock the crash left held.
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 20;

#ifdef KIVRA_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr char kSanitizedSkip[]
    = "the probe crashes by a null write, which the sanitizers stop with their own report before the crash "
      "hook can run";

// The crash probe as the folder's main program; empty when it cannot be copied there.
QString placeProbe(const QTemporaryDir& folder)
{
    const QString probe = folder.filePath(QStringLiteral("Kivra"));
    return QFile::copy(QStringLiteral(KIVRA_BIN_DIR "/kivra_test_crash_probe"), probe) ? probe : QString();
}

QStringList indexLines(const QDir& reports)
{
    QFile index(reports.filePath(QStringLiteral("index_")));
    if (!index.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(index.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(CrashExitTest, EachCrashWhileThreadsLogWritesOneDumpAndIndexLineKeepsTheLogAndEndsWithOne)
{
    if (kSanitized)
        GTEST_SKIP() << kSanitizedSkip;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString probe = placeProbe(folder);
    ASSERT_FALSE(probe.isEmpty());
    const QDir reports(folder.filePath(QStringLiteral("report")));
    const QString log = folder.filePath(QStringLiteral("kivra_log_7"));

    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE(run);
        QFile::remove(log);
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.start(probe, QStringList {});
        ASSERT_TRUE(process.waitForStarted(kivra_test::kHangBoundMs));
        ASSERT_TRUE(process.waitForFinished(kivra_test::kHangBoundMs)) << "the crashed process hangs";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);

        const QStringList dumps = reports.entryList({ QStringLiteral("Kivra__*.dmp") }, QDir::Files);
        EXPECT_EQ(dumps.size(), run);
        const QStringList lines = indexLines(reports);
        ASSERT_EQ(lines.size(), run);
        EXPECT_TRUE(QFile::exists(lines.last())) << lines.last().toStdString();
        EXPECT_GT(QFileInfo(lines.last()).size(), 0);

        QFile kept(log);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll().contains("writer "));
    }
}

// A report folder that is not the user's private one, as another account could have made it beside the
// programs.
struct PlantedReportFolder
{
    const char* name;
    // Puts it at report, with whatever it needs at elsewhere; false when this system can't.
    bool (*plant)(const QString& report, const QString& elsewhere);
};

void PrintTo(const PlantedReportFolder& planted, std::ostream* out)
{
    *out << planted.name;
}

// Far above the accounts of a test machine.
constexpr uid_t kAnotherAccount = 424242;

class CrashWithAPlantedReportFolder : public ::testing::TestWithParam<PlantedReportFolder>
{
};

// No dump is written where another account can reach it: the crash still ends the program with 1, and
// standard error says why.
TEST_P(CrashWithAPlantedReportFolder, WritesNoDumpThereAndSaysWhy)
{
    if (kSanitized)
        GTEST_SKIP() << kSanitizedSkip;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString probe = placeProbe(folder);
    ASSERT_FALSE(probe.isEmpty());
    const QString report = folder.filePath(QStringLiteral("report"));
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    if (!GetParam().plant(report, elsewhere))
        GTEST_SKIP() << "cannot plant such a folder here (needs root for another owner)";

    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(probe, QStringList {});
    ASSERT_TRUE(process.waitForStarted(kivra_test::kHangBoundMs));
    ASSERT_TRUE(process.waitForFinished(kivra_test::kHangBoundMs)) << "the crashed process hangs";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);

    for (const QString& planted : { report, elsewhere }) {
        const QStringList left
            = QDir(planted).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        EXPECT_TRUE(left.isEmpty()) << planted.toStdString() << ": " << left.join(' ').toStdString();
    }
    EXPECT_TRUE(process.readAllStandardError().contains("crash reports off: " + QFile::encodeName(report)));
}

INSTANTIATE_TEST_SUITE_P(Kivra, CrashWithAPlantedReportFolder,
    ::testing::Values(PlantedReportFolder { "ALinkToAnotherFolder",
                          [](const QString& report, const QString& elsewhere) {
                              return QDir().mkdir(elsewhere) && QFile::link(elsewhere, report);
                          } },
        PlantedReportFolder { "AnotherAccountsOpenToAll",
            [](const QString& report, const QString&) {
                const QByteArray path = QFile::encodeName(report);
                return ::geteuid() == 0 && QDir().mkdir(report) && ::chmod(path.constData(), 0777) == 0
                    && ::chown(path.constData(), kAnotherAccount, kAnotherAccount) == 0;
            } }),
    [](const ::testing::TestParamInfo<PlantedReportFolder>& info) { return std::string(info.param.name); });

} // namespace
