/*
 * Builds archives with ZipCreator in a temporary folder, reads them back with libzip through
 * entries(), and compares name-to-content maps. The tests cover adding files, refused names and
 * duplicates, closing twice, reusing a path, and archives that fail at open or only at close.
 */
#include "toolbox/zip_creator.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

using toolbox::ZipCreator;

namespace {

class ZipCreatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        write(QStringLiteral("dump"), "minidump bytes");
        write(QStringLiteral("log"), "log text");
        write(QStringLiteral("empty"), "");
    }

    QString path(const QString& name) const { return folder_.filePath(name); }

    void write(const QString& name, const QByteArray& content) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Every entry of the archive, read back with libzip: name -> content.
    QMap<QString, QByteArray> entries(const QString& archivePath) const
    {
        QMap<QString, QByteArray> result;
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error);
        // An archive that libzip can't open gives an empty map, which no expected map equals.
        if (!archive)
            return result;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            zip_stat_t stat;
            zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
            // Each buffer is sized from the entry's stat, so the read fills it exactly; the empty
            // entry gives an empty buffer.
            QByteArray content(static_cast<int>(stat.size), '\0');
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            zip_fread(file, content.data(), stat.size);
            zip_fclose(file);
            result.insert(QString::fromUtf8(stat.name), content);
        }
        // Closes the read-only archive without writing anything back.
        zip_discard(archive);
        return result;
    }

    QTemporaryDir folder_;
};

} // namespace

TEST_F(ZipCreatorTest, PacksFilesUnderTheirEntryNames)
{
    const QString archive = path(QStringLiteral("report.zip"));
    ZipCreator zip(archive);
    EXPECT_EQ(zip.error(), 0);
    EXPECT_TRUE(zip.addFile(path(QStringLiteral("dump")), QStringLiteral("Kivra__1.dmp")));
    EXPECT_TRUE(zip.addFile(path(QStringLiteral("log")), QStringLiteral("日志/service_log.log")));
    EXPECT_TRUE(zip.addFile(path(QStringLiteral("empty")), QStringLiteral("empty")));
    // A second entry under a name already taken fails even from another source, and a missing
    // source fails too; neither shows up in the archive.
    EXPECT_FALSE(zip.addFile(path(QStringLiteral("log")), QStringLiteral("Kivra__1.dmp")));
    EXPECT_FALSE(zip.addFile(path(QStringLiteral("missing")), QStringLiteral("missing")));
    EXPECT_TRUE(zip.close());
    // Once closed, a second close and any further add return false.
    EXPECT_FALSE(zip.close());
    EXPECT_FALSE(zip.addFile(path(QStringLiteral("log")), QStringLiteral("late")));

    const QMap<QString, QByteArray> expected { { QStringLiteral("Kivra__1.dmp"), "minidump bytes" },
        { QStringLiteral("日志/service_log.log"), "log text" }, { QStringLiteral("empty"), "" } };
    EXPECT_EQ(entries(archive), expected);
}

TEST_F(ZipCreatorTest, ReusedPathHoldsOnlyTheLatestEntries)
{
    const QString archive = path(QStringLiteral("report.zip"));
    {
        // first goes out of scope without close(), and the check below shows its entry was still
        // written.
        ZipCreator first(archive);
        ASSERT_TRUE(first.addFile(path(QStringLiteral("dump")), QStringLiteral("old.dmp")));
    }
    ASSERT_EQ(entries(archive).keys(), QStringList { "old.dmp" });

    ZipCreator second(archive);
    EXPECT_TRUE(second.addFile(path(QStringLiteral("log")), QStringLiteral("old.dmp")));
    EXPECT_TRUE(second.addFile(path(QStringLiteral("dump")), QStringLiteral("new.dmp")));
    ASSERT_TRUE(second.close());
    const QMap<QString, QByteArray> expected { { QStringLiteral("old.dmp"), "log text" },
        { QStringLiteral("new.dmp"), "minidump bytes" } };
    // Only the second archive's entries remain, and old.dmp now holds the log text, so the reused
    // path was replaced, not appended to.
    EXPECT_EQ(entries(archive), expected);
}

TEST_F(ZipCreatorTest, EntryNamesMustBeRelative)
{
    ZipCreator zip(path(QStringLiteral("report.zip")));
    // Empty, absolute, parent-climbing, dot-led, double-slash, backslash and folder-style names
    // are each refused.
    for (const char* name : { "", "/etc/passwd", "../up", "a/../../up", "./a", "a//b", "a\\b", "dir/" })
        EXPECT_FALSE(zip.addFile(path(QStringLiteral("log")), QString::fromUtf8(name))) << name;
    // Dots inside a name part are accepted.
    EXPECT_TRUE(zip.addFile(path(QStringLiteral("log")), QStringLiteral("report/..name")));
}

TEST_F(ZipCreatorTest, ArchiveThatCannotBeOpenedOrWritten)
{
    // dump is a file, so no archive can be opened below it: error() is set and both add and close
    // fail.
    ZipCreator unopenable(path(QStringLiteral("dump/report.zip")));
    EXPECT_NE(unopenable.error(), 0);
    EXPECT_FALSE(unopenable.addFile(path(QStringLiteral("log")), QStringLiteral("log")));
    EXPECT_FALSE(unopenable.close());

    // libzip creates a new archive only when it writes it, so a missing folder shows at close.
    ZipCreator unwritable(path(QStringLiteral("no-folder/report.zip")));
    EXPECT_EQ(unwritable.error(), 0);
    EXPECT_TRUE(unwritable.addFile(path(QStringLiteral("log")), QStringLiteral("log")));
    EXPECT_FALSE(unwritable.close());
    // The failed close leaves no file behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("no-folder/report.zip"))));
}
