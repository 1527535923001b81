/*
 * Tests the path guard helpers. It checks which names count as one plain file name, and how a name
 * is placed in a folder when links or missing folders are involved. It also checks the deepest
 * folder two existing paths share.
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
    const char* label;
    const char* name;
    bool plain;
};

class PlainFileNameTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(PlainFileNameTest, OnlyOnePlainComponentPasses)
{
    EXPECT_EQ(path_guard::isPlainFileName(QString::fromUtf8(GetParam().name)), GetParam().plain);
}

// Each label becomes the suffix of its test's name, so labels hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Names, PlainFileNameTest,
    ::testing::Values(NameCase { "pack", "sorbane.pak", true }, NameCase { "version", "4.2.4", true },
        NameCase { "unicode", "资源.dat", true }, NameCase { "empty", "", false },
        NameCase { "dot", ".", false }, NameCase { "dotdot", "..", false },
        NameCase { "parent", "../x", false }, NameCase { "grandparent", "../../x", false },
        NameCase { "subfolder", "a/b", false }, NameCase { "backslash", "a\\b", false },
        NameCase { "hidden", ".hidden", false }, NameCase { "newline", "a\nb", false },
        NameCase { "tab", "a\tb", false }),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(PathInFolderTest, ALinkLeadingOutOfTheFolderGivesNoPath)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The link points outside the folder, at a target that was never created.
    ASSERT_TRUE(QFile::link(root.filePath("outside"), folder + "/link"));

    EXPECT_TRUE(path_guard::pathInFolder(folder, "link").isEmpty());
    // A name that does not exist yet is placed under the folder's canonical path, so links in the
    // temporary folder's own path are resolved as well.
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
    // One missing path is enough to give an empty result.
    EXPECT_TRUE(path_guard::commonFolder(root.filePath("a/b"), root.filePath("none")).isEmpty());
}

} // namespace
