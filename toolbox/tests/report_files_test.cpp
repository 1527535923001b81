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

namespace {

unsigned int modeOf(const QString& path)
{
    struct stat info
    {
    };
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
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(folder.path())
        + QStringLiteral(
            "/report/KV_LOCAL_SERVICE_NAME__\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.\\d{3}\\.dmp\n$"));
    EXPECT_TRUE(pattern.match(QString::fromUtf8(output)).hasMatch()) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("report"))));
}

TEST(ReportFiles, RecordsAppendToAPrivateIndex)
{
    const ProgramFolder folder;
    ASSERT_TRUE(folder.isValid());
    const QString report = folder.filePath(QStringLiteral("report"));
    const QString index = report + QStringLiteral("/index_");

    ASSERT_EQ(folder.run({ QStringLiteral("add-report"), QStringLiteral("lost") }), 0);
    EXPECT_FALSE(QFileInfo::exists(report));

    ASSERT_TRUE(QDir().mkdir(report));
    QFile::setPermissions(report, QFileDevice::Permissions(0x7755));
    ASSERT_EQ(folder.run({ QStringLiteral("add-report"), QStringLiteral("report/Kivra__1.dmp"),
                  QStringLiteral("report/日志.log") }),
        0);
    ASSERT_EQ(folder.run({ QStringLiteral("add-report"), QStringLiteral("report/third") }), 0);

    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
        QStringLiteral("report/Kivra__1.dmp\nreport/日志.log\nreport/third\n"));
    EXPECT_EQ(modeOf(index), 0600u);
    EXPECT_EQ(modeOf(report), 0700u);
}

TEST(ReportFiles, PluginsFolderBesideTheProgram)
{
    const QStringList before = QCoreApplication::libraryPaths();
    EXPECT_FALSE(toolbox::utility::setPluginsDir(0, nullptr));
    EXPECT_EQ(QCoreApplication::libraryPaths(), before);

    // Qt keeps only folders that exist.
    QTemporaryDir program;
    ASSERT_TRUE(QDir(program.path()).mkdir(QStringLiteral("plugins")));
    const QByteArray programPath = QFile::encodeName(program.filePath(QStringLiteral("Kivra")));
    const char* argv[] = { programPath.constData(), "--profile=1" };
    EXPECT_TRUE(toolbox::utility::setPluginsDir(2, argv));
    EXPECT_TRUE(QCoreApplication::libraryPaths().contains(
        QFileInfo(program.filePath(QStringLiteral("plugins"))).canonicalFilePath()));
}
