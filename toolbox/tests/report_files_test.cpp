/*
 * Runs the probe from a ProgramFolder to check how dump files are named and how report names are
 * appended to the index_ file in the report folder beside the program. It also checks which report
 * folders get no index. setPluginsDir is called directly.
 */
#include "program_folder.h"

#include "toolbox/report_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

unsigned int modeOf(const QString& path)
{
    struct stat info
    {
    };
    // Keeps only the nine permission bits; 0 when stat fails, so a missing path never matches an
    // expected mode.
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

} // namespace

TEST(ReportFiles, DumpPathIsInTheProgramsReportFolder)
{
    const ProgramFolder folder;
    ASSERT_TRUE(folder.isValid());
    QByteArray output;
    ASSERT_EQ(
        folder.run({ QStringLiteral("dump-path"), QStringLiteral("KV_LOCAL_SERVICE_NAME") }, &output), 0);
    // The expected line holds the folder's own report subfolder, the service name and two
    // underscores. Then come a date and time with milliseconds, .dmp and one newline.
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(folder.path())
        + QStringLiteral(
            "/report/KV_LOCAL_SERVICE_NAME__\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.\\d{3}\\.dmp\n$"));
    EXPECT_TRUE(pattern.match(QString::fromUtf8(output)).hasMatch()) << output.toStdString();
    // Naming a dump creates no report folder.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("report"))));
}

TEST(ReportFiles, RecordsAppendToAPrivateIndex)
{
    const ProgramFolder folder;
    ASSERT_TRUE(folder.isValid());
    const QString report = folder.filePath(QStringLiteral("report"));
    const QString index = report + QStringLiteral("/index_");

    ASSERT_EQ(folder.run({ QStringLiteral("add-report"), QStringLiteral("lost") }), 0);
    // Without a report folder, add-report still exits 0 but creates nothing.
    EXPECT_FALSE(QFileInfo::exists(report));

    ASSERT_TRUE(QDir().mkdir(report));
    // The Qt flags 0x7755 open the folder to group and others for reading and listing, so the
    // later 0700 check shows that add-report narrows it.
    QFile::setPermissions(report, QFileDevice::Permissions(0x7755));
    ASSERT_EQ(folder.run({ QStringLiteral("add-report"), QStringLiteral("report/Kivra__1.dmp"),
                  QStringLiteral("report/日志.log") }),
        0);
    ASSERT_EQ(folder.run({ QStringLiteral("add-report"), QStringLiteral("report/third") }), 0);

    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Names from both runs appear in call order, one per line, with the non-ASCII name in UTF-8.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
        QStringLiteral("report/Kivra__1.dmp\nreport/日志.log\nreport/third\n"));
    EXPECT_EQ(modeOf(index), 0600u);
    EXPECT_EQ(modeOf(report), 0700u);
}

// The agent uploads what the index names: a report folder that a link or another account's folder stands
// for gets none.
TEST(ReportFiles, NoIndexInAReportFolderOfAnotherMaking)
{
    for (const bool asLink : { true, false }) {
        SCOPED_TRACE(asLink ? "a link to another folder" : "another account's folder");
        const ProgramFolder folder;
        ASSERT_TRUE(folder.isValid());
        const QString report = folder.filePath(QStringLiteral("report"));
        const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
        const QByteArray reportPath = QFile::encodeName(report);
        if (asLink) {
            ASSERT_TRUE(QDir().mkdir(elsewhere) && QFile::link(elsewhere, report));
        } else if (::geteuid() == 0) {
            ASSERT_TRUE(QDir().mkdir(report));
            ASSERT_EQ(::chmod(reportPath.constData(), 0777), 0);
            // Only root can hand the folder to another owner, and 0777 still lets the probe write
            // into it; the index must be absent all the same.
            ASSERT_EQ(::chown(reportPath.constData(), 424242, 424242), 0);
        } else {
            GTEST_SKIP() << "only root can give a folder to another account";
        }
        // add-report still exits 0; only the missing index shows the folder was refused.
        ASSERT_EQ(folder.run({ QStringLiteral("add-report"), QStringLiteral("report/Kivra__1.dmp") }), 0);
        EXPECT_FALSE(QFileInfo::exists(report + QStringLiteral("/index_")));
    }
}

TEST(ReportFiles, PluginsFolderBesideTheProgram)
{
    const QStringList before = QCoreApplication::libraryPaths();
    // With no arguments there is no program path, so the call fails and leaves the library paths
    // unchanged.
    EXPECT_FALSE(toolbox::utility::setPluginsDir(0, nullptr));
    EXPECT_EQ(QCoreApplication::libraryPaths(), before);

    // Qt keeps only folders that exist.
    QTemporaryDir program;
    ASSERT_TRUE(QDir(program.path()).mkdir(QStringLiteral("plugins")));
    const QByteArray programPath = QFile::encodeName(program.filePath(QStringLiteral("Kivra")));
    // argv[0] names a program in the temporary folder; the plugins folder beside it is the one
    // expected among the library paths.
    const char* argv[] = { programPath.constData(), "--profile=1" };
    EXPECT_TRUE(toolbox::utility::setPluginsDir(2, argv));
    EXPECT_TRUE(QCoreApplication::libraryPaths().contains(
        QFileInfo(program.filePath(QStringLiteral("plugins"))).canonicalFilePath()));
}
