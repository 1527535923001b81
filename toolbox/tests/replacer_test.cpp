/*
 * Checks toolbox::Replacer against a throwaway tree: an install root with a Resources subfolder, a
 * downloads folder of sources and an outside folder beyond the root. Each test plants files, then
 * calls replace with one pair or a map of pairs, or calls restoreBackups. It then checks contents,
 * the '_KivraBak' backups that backup() names, and whether the sources remain. One test
 * bind-mounts inside a forked child; another kills a probe that replaces files in a loop.
 */
#include "program_folder.h"

#include "toolbox/replacer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using toolbox::Replacer;

namespace {

class ReplacerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // Resources must exist beforehand: destinations inside it are accepted, while a
        // destination whose parent folder is missing is refused.
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("install/Resources")));
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("downloads")));
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("outside")));
    }

    QString root() const { return folder_.filePath(QStringLiteral("install")); }
    QString installed(const QString& name) const { return root() + QLatin1Char('/') + name; }
    QString download(const QString& name) const
    {
        return folder_.filePath(QStringLiteral("downloads/") + name);
    }
    QString outside(const QString& name) const { return folder_.filePath(QStringLiteral("outside/") + name); }

    static void write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        // A missing file reads as "<missing>", so it can never equal an expected content, even an
        // empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    static QString backup(const QString& path) { return path + QStringLiteral("_KivraBak"); }

    QTemporaryDir folder_;
};

} // namespace

TEST_F(ReplacerTest, ReplacesAndCreatesThenCleansUp)
{
    write(installed("Settings-Basis.json"), "old");
    write(download("basis"), "new");
    write(download("pack"), "pack");
    const QMap<QString, QString> request { { download("basis"), installed("Settings-Basis.json") },
        { download("pack"), installed("Resources/sorbane.pak") } };

    ASSERT_TRUE(Replacer::replace(request, root()));
    EXPECT_EQ(read(installed("Settings-Basis.json")), "new");
    EXPECT_EQ(read(installed("Resources/sorbane.pak")), "pack");
    EXPECT_FALSE(QFileInfo::exists(backup(installed("Settings-Basis.json"))));
    EXPECT_FALSE(QFileInfo::exists(download("basis")));
    EXPECT_FALSE(QFileInfo::exists(download("pack")));
    // QDir::Files lists only the root's own files, so this shows that the pack landed in Resources
    // and that no backup or other file stayed beside the JSON.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files), QStringList { "Settings-Basis.json" });
}

TEST_F(ReplacerTest, FailedCopyRollsBackBackedUpFiles)
{
    write(installed("a"), "old a");
    write(download("1-good"), "new a");
    write(download("2-new-file"), "created");
    // QMap keeps its keys sorted, so the downloads named 1-, 2- and 3- come in that order and the
    // missing source is last. The expectations show the replaced file restored, while the newly
    // created b is left in place.
    const QMap<QString, QString> request { { download("1-good"), installed("a") },
        { download("2-new-file"), installed("b") }, { download("3-missing"), installed("c") } };

    EXPECT_FALSE(Replacer::replace(request, root()));
    EXPECT_EQ(read(installed("a")), "old a");
    EXPECT_EQ(read(installed("b")), "created");
    EXPECT_FALSE(QFileInfo::exists(installed("c")));
    EXPECT_FALSE(QFileInfo::exists(backup(installed("a"))));
    EXPECT_TRUE(QFileInfo::exists(download("1-good")));
    EXPECT_TRUE(QFileInfo::exists(download("2-new-file")));
}

TEST_F(ReplacerTest, LeftoverBackupIsRestoredAndNoLongerBlocks)
{
    // An earlier run died after backing up "old" and writing "half" in its place.
    write(installed("a"), "half");
    write(backup(installed("a")), "old");
    write(download("missing-next-to-it"), "x");

    // Both sources here are missing, so the run fails; the expectations show it still put the
    // leftover backup of a back and removed it.
    EXPECT_FALSE(Replacer::replace(
        { { download("missing-next-to-it"), installed("a") }, { download("absent"), installed("b") } },
        root()));
    EXPECT_EQ(read(installed("a")), "old");
    EXPECT_FALSE(QFileInfo::exists(backup(installed("a"))));

    // A fresh leftover backup next to a must not make the next replace fail: a ends with the
    // download's content and no backup remains.
    write(backup(installed("a")), "old again");
    write(download("new"), "new");
    EXPECT_TRUE(Replacer::replace(download("new"), installed("a"), root()));
    EXPECT_EQ(read(installed("a")), "new");
    EXPECT_FALSE(QFileInfo::exists(backup(installed("a"))));
}

TEST_F(ReplacerTest, LeftoverBackupsArePutBackWithoutARun)
{
    write(installed("a"), "new a");
    write(backup(installed("a")), "old a");
    write(installed("Resources/b"), "new b");
    write(backup(installed("Resources/b")), "old b");
    write(installed("c"), "unlisted");
    write(backup(installed("c")), "unlisted backup");
    write(outside("d"), "outside");
    write(backup(outside("d")), "outside backup");

    // Only a and Resources/b count: none has no backup, d lies outside the root and c isn't
    // listed, so their backups stay untouched.
    EXPECT_EQ(Replacer::restoreBackups(
                  { installed("a"), installed("Resources/b"), installed("none"), outside("d") }, root()),
        2);
    EXPECT_EQ(read(installed("a")), "old a");
    EXPECT_EQ(read(installed("Resources/b")), "old b");
    EXPECT_FALSE(QFileInfo::exists(backup(installed("a"))));
    EXPECT_FALSE(QFileInfo::exists(backup(installed("Resources/b"))));
    EXPECT_EQ(read(backup(installed("c"))), "unlisted backup");
    EXPECT_EQ(read(outside("d")), "outside");
    EXPECT_EQ(read(backup(outside("d"))), "outside backup");
    // The restored backups are gone, so a second call finds nothing and returns 0.
    EXPECT_EQ(Replacer::restoreBackups({ installed("a") }, root()), 0);
}

TEST_F(ReplacerTest, LeftoverBackupThatCannotBeRestoredIsKept)
{
    write(installed("a"), "current");
    // The backup name is taken by a non-empty folder, which can't be put back over a; replace must
    // fail and leave a, the folder and the download as they were.
    ASSERT_TRUE(QDir().mkpath(backup(installed("a")) + QStringLiteral("/inside")));
    write(download("new"), "new");

    EXPECT_FALSE(Replacer::replace(download("new"), installed("a"), root()));
    EXPECT_EQ(read(installed("a")), "current");
    EXPECT_TRUE(QFileInfo(backup(installed("a"))).isDir());
    EXPECT_TRUE(QFileInfo::exists(download("new")));
}

TEST_F(ReplacerTest, FailedRestoreKeepsItsBackup)
{
    // A destination that is a mount point can be read and backed up, but nothing can be renamed over it:
    // the copy fails and so does putting the backup back. Needs a private mount namespace.
    write(installed("a"), "old");
    write(outside("pinned"), "old");
    write(download("new"), "new");
    // The bind mount is made in a child, so the test process keeps its own mount table and the
    // later replace runs on plain files.
    const pid_t child = fork();
    if (child == 0) {
        // Exit code 77 reports that the namespace or the mount couldn't be set up; the parent
        // turns it into a skip, so lack of privilege isn't a failure.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount(QFile::encodeName(outside("pinned")).constData(),
                   QFile::encodeName(installed("a")).constData(), nullptr, MS_BIND, nullptr)
                != 0)
            _exit(77);
        const bool replaced = Replacer::replace(download("new"), installed("a"), root());
        // The child reports 0 only if replace failed and the backup still holds the old content.
        _exit(!replaced && read(backup(installed("a"))) == "old" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no permission for a private mount namespace";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(backup(installed("a"))), "old");
    EXPECT_TRUE(QFileInfo::exists(download("new")));

    // Without the mount, a replace into a succeeds while that backup is still lying there, and it
    // clears the backup.
    EXPECT_TRUE(Replacer::replace(download("new"), installed("a"), root()));
    EXPECT_EQ(read(installed("a")), "new");
    EXPECT_FALSE(QFileInfo::exists(backup(installed("a"))));
}

TEST_F(ReplacerTest, DestinationsOutsideTheRootAreRefused)
{
    write(outside("victim"), "safe");
    ASSERT_TRUE(QFile::link(folder_.filePath(QStringLiteral("outside")), installed("linked-folder")));
    ASSERT_TRUE(QFile::link(outside("victim"), installed("linked-file")));
    // Each case leaves the root a different way. Two escape directly, through .. or an absolute
    // path. Two pass through a link, to the outside folder or to an outside file. One resolves to
    // the root folder itself, and one needs a folder that doesn't exist.
    const QString cases[] = {
        root() + QStringLiteral("/../outside/victim"),
        outside("victim"),
        installed("linked-folder/victim"),
        installed("linked-file"),
        installed("Resources/.."),
        installed("missing-folder/file"),
    };
    for (const QString& destination : cases) {
        // Each case pairs a valid request for fine with the bad one; the whole map must be refused
        // before fine is written or the download is used.
        write(download("new"), "evil");
        EXPECT_FALSE(Replacer::replace(
            { { download("new"), installed("fine") }, { download("x"), destination } }, root()))
            << destination.toStdString();
        EXPECT_EQ(read(outside("victim")), "safe");
        EXPECT_FALSE(QFileInfo::exists(installed("fine")));
        EXPECT_TRUE(QFileInfo::exists(download("new")));
    }
    write(download("new"), "new");
    // A root that doesn't exist, an empty source and an empty destination are each refused, and a
    // is never created.
    EXPECT_FALSE(
        Replacer::replace(download("new"), installed("a"), folder_.filePath(QStringLiteral("no-root"))));
    EXPECT_FALSE(Replacer::replace(QString(), installed("a"), root()));
    EXPECT_FALSE(Replacer::replace(download("new"), QString(), root()));
    EXPECT_FALSE(QFileInfo::exists(installed("a")));

    // A link that stays inside the root is followed: the file lands in Resources.
    ASSERT_TRUE(QFile::link(installed("Resources"), installed("linked-inside")));
    EXPECT_TRUE(Replacer::replace(download("new"), installed("linked-inside/kept"), root()));
    EXPECT_EQ(read(installed("Resources/kept")), "new");
}

TEST_F(ReplacerTest, KilledMidRunLeavesEveryDestinationOldOrNew)
{
    constexpr int kFiles = 8;
    // 1 << 20 is 1048576, so each file holds that many 'a' bytes.
    constexpr int kSize = 1 << 20;
    for (int i = 0; i < kFiles; ++i)
        write(installed(QStringLiteral("file%1").arg(i)), QByteArray(kSize, 'a'));
    const ProgramFolder programs;
    ASSERT_TRUE(programs.isValid());

    for (int round = 0; round < 3; ++round) {
        QProcess updater;
        updater.start(programs.filePath(QStringLiteral("probe")),
            { QStringLiteral("replace-forever"), root(), folder_.filePath(QStringLiteral("downloads")),
                QString::number(kFiles), QString::number(kSize) });
        ASSERT_TRUE(updater.waitForReadyRead(60000));
        // Let it get into a run that has backups in flight, then kill it wherever it is.
        while (QDir(root()).entryList({ QStringLiteral("*_KivraBak") }, QDir::Files).isEmpty()
            && updater.state() == QProcess::Running)
            QThread::usleep(200);
        // The extra delay grows with each round (0, 3000 and 6000 microseconds), so each kill
        // lands at a different point of the run.
        QThread::usleep(static_cast<unsigned long>(round) * 3000);
        updater.kill();
        ASSERT_TRUE(updater.waitForFinished(60000));
        // kill() ends the process by a signal, which QProcess reports as CrashExit.
        ASSERT_EQ(updater.exitStatus(), QProcess::CrashExit);

        for (int i = 0; i < kFiles; ++i) {
            const QByteArray content = read(installed(QStringLiteral("file%1").arg(i)));
            // A file may hold only its full old content ('a' bytes) or its full new content ('b'
            // bytes); anything mixed or shorter fails.
            EXPECT_TRUE(content == QByteArray(kSize, 'a') || content == QByteArray(kSize, 'b'))
                << "file" << i << " holds " << content.left(16).toStdString() << " of " << content.size();
        }
    }

    // After three kills, whatever they left behind must not stop a normal replace.
    write(download("file0"), "final");
    EXPECT_TRUE(Replacer::replace(download("file0"), installed("file0"), root()));
    EXPECT_EQ(read(installed("file0")), "final");
}
