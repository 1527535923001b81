/*
 * Tests the two cache-folder operations against a temporary browser profile folder. SetUp fills
 * the folder with two cookie files, a nested cache file, and a leveldb log under a folder whose
 * name contains a space. cleanCacheFolder is expected to keep only the cookie pair and to leave no
 * copies of it in the parent folder. removeCacheFolder is expected to delete the whole folder.
 * Both return false when the folder does not exist.
 */
#include "service_utility/cache_cleaning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using storeops::utility::cleanCacheFolder;
using storeops::utility::removeCacheFolder;

namespace {

// Creates the parent folders before opening. ASSERT_TRUE in a void helper only returns from the
// helper, so the calling test goes on after a failed open.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// An unreadable or missing file yields an empty array, so the comparison fails instead of the test
// crashing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CacheCleaning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        cache = root.filePath("Profiles/3/BrowserCache");
        writeFile(cache + "/Cookies", "session=abc");
        writeFile(cache + "/Cookies-journal", "journal");
        writeFile(cache + "/Cache/data_1", "cached page");
        writeFile(cache + "/Local Storage/leveldb/000003.log", "stored");
    }

    QStringList entries() const
    {
        // Hidden entries are included and names are sorted, so leftovers of any kind appear in a
        // fixed order.
        return QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir root;
    QString cache;
};

} // namespace

// The second round shows cleaning succeeds on an already cleaned folder. In both rounds the cookie
// contents must survive byte for byte.
TEST_F(CacheCleaning, KeepsOnlyTheCookiesAndWorksAgain)
{
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(cleanCacheFolder(cache)) << "round " << round;
        EXPECT_EQ(entries(), (QStringList { "Cookies", "Cookies-journal" })) << "round " << round;
        EXPECT_EQ(readFile(cache + "/Cookies"), "session=abc");
        EXPECT_EQ(readFile(cache + "/Cookies-journal"), "journal");
    }
    // Nothing of the cookies is left beside the cache.
    EXPECT_EQ(QDir(root.filePath("Profiles/3")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "BrowserCache" });
}

// When either cookie file is missing, cleaning fails before deleting anything: the nested folders
// stay, and so does the remaining cookie file.
TEST_F(CacheCleaning, MissingCookieFileLeavesTheCacheAsItWas)
{
    ASSERT_TRUE(QFile::remove(cache + "/Cookies-journal"));
    EXPECT_FALSE(cleanCacheFolder(cache));
    EXPECT_EQ(entries(), (QStringList { "Cache", "Cookies", "Local Storage" }));
}

TEST_F(CacheCleaning, MissingFolderGivesFalse)
{
    ASSERT_TRUE(QDir(cache).removeRecursively());
    // Neither call may recreate the folder while reporting failure.
    EXPECT_FALSE(cleanCacheFolder(cache));
    EXPECT_FALSE(removeCacheFolder(cache));
    EXPECT_FALSE(QFileInfo::exists(cache));
}

TEST_F(CacheCleaning, RemoveTakesTheWholeFolder)
{
    EXPECT_TRUE(removeCacheFolder(cache));
    EXPECT_FALSE(QFileInfo::exists(cache));
}
