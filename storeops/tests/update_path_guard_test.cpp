/*
 * Checks the three path-guard helpers: which strings count as a single plain file-name component,
 * how a name is resolved inside a folder without being led out of it by a link, and which existing
 * folder two paths share.
 */
#include "update/path_guard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace path_guard = storeops::update::path_guard;

namespace {

struct NameCase
{
    const char* name;
    bool plain;
};

class PlainFileNameTest : public ::testing::TestWithParam<NameCase>
{
};

// Each table row is one name and whether it must pass; both slash kinds, a leading dot, control
// characters and the empty string are refused, while non-ASCII letters and inner dots pass.
TEST_P(PlainFileNameTest, OnlyOnePlainComponentPasses)
{
    EXPECT_EQ(path_guard::isPlainFileName(QString::fromUtf8(GetParam().name)), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(Names, PlainFileNameTest,
    ::testing::Values(NameCase { "sorbane.pak", true }, NameCase { "4.2.4", true },
        NameCase { "资源.dat", true }, NameCase { "", false }, NameCase { ".", false },
        NameCase { "..", false }, NameCase { "../x", false }, NameCase { "../../x", false },
        NameCase { "a/b", false }, NameCase { "a\\b", false }, NameCase { ".hidden", false },
        NameCase { "a\nb", false }, NameCase { "a\tb", false }));

TEST(PathInFolderTest, ALinkLeadingOutOfTheFolderGivesNoPath)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The link points at a path that is never created, so it dangles as well as leading out of the
    // folder.
    ASSERT_TRUE(QFile::link(root.filePath("outside"), folder + "/link"));

    EXPECT_TRUE(path_guard::pathInFolder(folder, "link").isEmpty());
    EXPECT_EQ(path_guard::pathInFolder(folder, "new.pak"), QDir(folder).canonicalPath() + "/new.pak");
    EXPECT_TRUE(path_guard::pathInFolder(root.filePath("missing"), "new.pak").isEmpty());
}

TEST(CommonFolderTest, TheDeepestSharedFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.filePath("a/b")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("a/c/d")));

    EXPECT_EQ(path_guard::commonFolder(root.filePath("a/b"), root.filePath("a/c/d")),
        QDir(root.filePath("a")).canonicalPath());
    EXPECT_TRUE(path_guard::commonFolder(root.filePath("a/b"), root.filePath("none")).isEmpty());
}

} // namespace
