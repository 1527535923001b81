/*
 * These tests check that copyToNewFile copies the file behind a descriptor that is already open,
 * not whatever its name points to later. They also check that it refuses to touch anything already
 * at the destination name. The fixture fills a temporary folder with a log and a secret. Each test
 * opens the log with openOwnFile, then changes what the names point to before copying.
 */
#include "toolbox/own_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns true only when the whole content was written, so a short write fails the fixture's
// set-up.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CopyToNewFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(writeFile(log, "the log"));
        ASSERT_TRUE(writeFile(secret, "the secret"));
    }

    QTemporaryDir folder;
    // folder is declared before these paths, so it is built first and filePath already sees its
    // real location.
    const QString log = folder.filePath(QStringLiteral("service_log"));
    const QString secret = folder.filePath(QStringLiteral("secret"));
    const QString copy = folder.filePath(QStringLiteral("copy"));
};

// A link swapped in for the checked file after its check is not what the copy holds.
TEST_F(CopyToNewFile, HoldsTheCheckedFileWhateverTakesItsNameMeanwhile)
{
    const int checked = toolbox::openOwnFile(log, O_RDONLY);
    ASSERT_GE(checked, 0);
    // Once the log is open, its name is swapped for a link to the secret, so a copy made by name
    // would hold "the secret".
    ASSERT_TRUE(QFile::remove(log));
    ASSERT_TRUE(QFile::link(secret, log));

    EXPECT_TRUE(toolbox::copyToNewFile(checked, copy));
    ::close(checked);
    EXPECT_EQ(readFile(copy), QByteArray("the log"));
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(copy).constData(), &info), 0);
    // Only the permission bits are compared: the new file must be readable and writable by its
    // owner alone. lstat reports on the copy itself, not on anything a link points to.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// What stands at the copy's name beforehand, a file or a link, is neither written nor removed.
TEST_F(CopyToNewFile, WritesNothingThroughWhatIsAlreadyThere)
{
    const int checked = toolbox::openOwnFile(log, O_RDONLY);
    ASSERT_GE(checked, 0);
    // The first pass puts a plain file at the copy's name, and the second puts a link to the
    // secret there.
    for (const bool asLink : { false, true }) {
        SCOPED_TRACE(asLink ? "a link" : "a file");
        // On the first pass nothing is there yet, so the result of remove is ignored.
        QFile::remove(copy);
        ASSERT_TRUE(asLink ? QFile::link(secret, copy) : writeFile(copy, "there before"));
        EXPECT_FALSE(toolbox::copyToNewFile(checked, copy));
        EXPECT_EQ(readFile(copy), asLink ? QByteArray("the secret") : QByteArray("there before"));
    }
    ::close(checked);
    // Checked after both passes, this shows that nothing was written through the link either.
    EXPECT_EQ(readFile(secret), QByteArray("the secret"));
}

} // namespace
