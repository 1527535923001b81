#include "hostos/private_folder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A folder of the user's own that other accounts may enter, and beside it a link to another such
// folder, swapped with it again and again by a thread of their own while the test asks about the name
// the folder had. The link's target stays as it is: the check and the narrowing reach one folder, the
// one that stood there when the check looked, never a link swapped in after.
TEST(PrivateFolder, ALinkSwappedInIsNeverFollowedToItsTarget)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("folder"));
    const QString link = root.filePath(QStringLiteral("link"));
    const QString target = root.filePath(QStringLiteral("target"));
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(target).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    const int realFolder = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(realFolder, 0);

    std::atomic<bool> done { false };
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(folder);
        const QByteArray b = QFile::encodeName(link);
        while (!done)
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
    });
    int tries = 0;
    for (; tries < 100000 && modeOf(target) == 0755; ++tries) {
        ::fchmod(realFolder, 0755);
        hostos::whyNotPrivateFolder(folder);
    }
    done = true;
    swapper.join();
    ::close(realFolder);

    EXPECT_EQ(modeOf(target), 0755u) << "the link's target was narrowed after " << tries << " tries";
}

TEST(PrivateFolder, IsMadeForTheOwnerOnlyAndALinkInItsPlaceIsRefused)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString made = root.filePath(QStringLiteral("made"));
    EXPECT_EQ(hostos::whyNotMadePrivateFolder(made), QString());
    EXPECT_EQ(modeOf(made), 0700u);

    const QString wide = root.filePath(QStringLiteral("wide"));
    ASSERT_EQ(::mkdir(QFile::encodeName(wide).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(wide).constData(), 0755), 0);
    EXPECT_EQ(hostos::whyNotMadePrivateFolder(wide), QString());
    EXPECT_EQ(modeOf(wide), 0700u) << "narrowed to its owner";

    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(QFile::encodeName(wide).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(hostos::whyNotMadePrivateFolder(link), link + QStringLiteral(": not a folder"));

    const QString file = root.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    EXPECT_EQ(hostos::whyNotPrivateFolder(file), file + QStringLiteral(": not a folder"));
    EXPECT_EQ(hostos::whyNotMadePrivateFolder(root.filePath(QStringLiteral("missing/below"))),
        root.filePath(QStringLiteral("missing/below: No such file or directory")));
}

} // namespace
