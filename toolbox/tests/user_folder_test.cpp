/*
 * Checks that makeUserFolder, the application data folder set up by KivraPathInfo and the Logger's
 * files end up open only to their owner. Content and parents that already existed keep their
 * modes.
 */
#include "toolbox/kivra_path_info.h"
#include "toolbox/log/logger.h"
#include "toolbox/user_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

unsigned mode(const QString& path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    // 07777 also keeps the setuid, setgid and sticky bits, so 0700 means exactly that; 0 when stat
    // fails.
    return status.st_mode & 07777;
}

TEST(UserFolder, CreatedAndExistingFoldersAreOwnerOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The root is opened to 0755 first, so the check below can tell whether makeUserFolder touched
    // an existing parent.
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);

    const QString nested = root.filePath(QStringLiteral("Dumel/Kivra/Profiles/3/BrowserCache"));
    ASSERT_TRUE(toolbox::makeUserFolder(nested));
    for (const char* created : { "Dumel", "Dumel/Kivra", "Dumel/Kivra/Profiles", "Dumel/Kivra/Profiles/3",
             "Dumel/Kivra/Profiles/3/BrowserCache" })
        EXPECT_EQ(mode(root.filePath(QString::fromUtf8(created))), 0700u) << created;
    EXPECT_EQ(mode(root.path()), 0755u) << "a parent that was there keeps its mode";

    // A folder made open by an earlier version is narrowed; its content is left alone.
    const QString old = root.filePath(QStringLiteral("old"));
    ASSERT_TRUE(QDir().mkpath(old + QStringLiteral("/inner")));
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(old + QStringLiteral("/inner")).constData(), 0755), 0);
    ASSERT_TRUE(toolbox::makeUserFolder(old));
    EXPECT_EQ(mode(old), 0700u);
    EXPECT_EQ(mode(old + QStringLiteral("/inner")), 0755u);

    QFile file(root.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file, a path under a file and an empty path are all refused.
    EXPECT_FALSE(toolbox::makeUserFolder(file.fileName()));
    EXPECT_FALSE(toolbox::makeUserFolder(file.fileName() + QStringLiteral("/below")));
    EXPECT_FALSE(toolbox::makeUserFolder(QString()));
}

TEST(UserFolder, TheApplicationDataFolderIsOwnerOnlyAfterAStart)
{
    const QString appdata = toolbox::kivraPathInfo()->appdataDir();
    EXPECT_EQ(mode(appdata), 0700u);
    // Opening the folder up before building another KivraPathInfo shows that construction narrows
    // it again.
    ASSERT_EQ(::chmod(QFile::encodeName(appdata).constData(), 0755), 0);
    // The next program to start narrows it.
    toolbox::KivraPathInfo again;
    EXPECT_EQ(mode(appdata), 0700u);
}

TEST(UserFolder, LogFilesAreOwnerOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString fresh = root.filePath(QStringLiteral("service_log"));
    const QString old = root.filePath(QStringLiteral("launcher_log"));
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    oldFile.write("earlier entries\r\n");
    oldFile.close();
    // The old log starts at 0644 to show that an existing file is narrowed to 0600 too.
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0644), 0);

    for (const QString& path : { fresh, old }) {
        toolbox::log::Logger logger;
        // Enables the error type that the log call below uses.
        logger.loggerTypeManager() << QStringList { QStringLiteral("error") };
        ASSERT_TRUE(logger.startWork(path));
        logger.log(
            QStringLiteral("error"), QVariant(QStringLiteral("x")), QStringLiteral("f"), QStringLiteral("1"));
        ASSERT_TRUE(logger.stopWork());
        EXPECT_EQ(mode(path), 0600u) << path.toStdString();
    }
    QFile reread(old);
    ASSERT_TRUE(reread.open(QIODevice::ReadOnly));
    // The earlier bytes stay first and the new entry follows them, so startWork opened the
    // existing file for appending.
    EXPECT_TRUE(reread.readAll().startsWith("earlier entries\r\ntype:\terror")) << "appended, not replaced";
}

} // namespace
