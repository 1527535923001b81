/*
 * Tests JsonDocument::toFile and fromFile on real files in temporary folders. The written bytes
 * are indented UTF-8 with sorted keys and no byte-order mark, and writing into a missing folder
 * fails. A permissions argument sets the mode of both new and existing files. A write cut short
 * leaves the previous file whole with no stray files beside it, which is shown by forking a child
 * that runs under a file-size limit.
 */
#include "toolbox/json_document.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using toolbox::JsonDocument;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // Returns a marker instead of empty bytes, so that an unreadable file never equals an expected
    // content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(JsonDocumentFile, WrittenBytesAreIndentedUtf8WithoutBom)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Settings-App.json"));
    // The 4096 bytes are longer than the document, so a write that did not truncate would leave
    // trailing x's and fail the byte comparison below.
    writeBytes(path, QByteArray(4096, 'x'));

    JsonDocument doc;
    // In this form the integer before the keys is the number of keys that follow.
    doc.setValue(QString::fromUtf8("\xe9\xa4\x90"), 1, "zeta");
    doc.setValue(1, 2, "alpha", "inner");
    doc.setValue(QJsonArray { 1, true }, 1, "mid");
    ASSERT_TRUE(doc.toFile(path));

    EXPECT_EQ(readAll(path),
        QByteArray("{\n"
                   "    \"alpha\": {\n"
                   "        \"inner\": 1\n"
                   "    },\n"
                   "    \"mid\": [\n"
                   "        1,\n"
                   "        true\n"
                   "    ],\n"
                   "    \"zeta\": \"\xe9\xa4\x90\"\n"
                   "}\n"));

    JsonDocument back;
    ASSERT_TRUE(back.fromFile(path));
    EXPECT_EQ(back.toString(), doc.toString());
    // Only the target file is in the folder, so the write leaves nothing else behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "Settings-App.json" });
}

TEST(JsonDocumentFile, MissingFolderOrFileFails)
{
    QTemporaryDir dir;
    EXPECT_FALSE(JsonDocument().toFile(dir.filePath(QStringLiteral("no/such/folder/a.json"))));
    JsonDocument doc(QStringLiteral("{\"keep\": 1}"));
    EXPECT_FALSE(doc.fromFile(dir.filePath(QStringLiteral("absent.json"))));
    // A failed read keeps the content the document had before.
    EXPECT_EQ(doc.value(0, 1, "keep"), 1);
}

// Modes are checked on the files themselves: root ignores them, so a write cannot show them.
TEST(JsonDocumentFile, OwnerOnlyWriteSetsTheModeOfNewAndExistingFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString fresh = dir.filePath(QStringLiteral("fresh.json"));
    const QString existing = dir.filePath(QStringLiteral("existing.json"));
    writeBytes(existing, "{}\n");
    // The existing file starts out readable by group and others, so the check below shows that
    // toFile narrows an existing mode as well as setting a new one.
    ASSERT_TRUE(QFile::setPermissions(existing, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    const JsonDocument doc(QStringLiteral("{\"ksid\": \"k\"}"));
    for (const QString& path : { fresh, existing }) {
        ASSERT_TRUE(doc.toFile(path, ownerOnly)) << path.toStdString();
        struct stat status
        {
        };
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
        // 07777 keeps the permission bits and drops the file type; 0600 is read and write for the
        // owner only.
        EXPECT_EQ(status.st_mode & 07777, 0600u) << path.toStdString();
        EXPECT_EQ(readAll(path), doc.toString().toUtf8());
    }
}

// The write runs in a child whose file-size limit stops it part-way, as a full disk would.
// SIGXFSZ is ignored so that the write reports EFBIG instead of killing the child.
TEST(JsonDocumentFile, WriteThatFailsPartWayKeepsThePreviousFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Settings-Basis.json"));
    const QByteArray previous("{\n    \"previous\": true\n}\n");
    writeBytes(path, previous);

    JsonDocument big;
    big.setValue(QString(64 * 1024, QLatin1Char('a')), 1, "payload");

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // A limit of 1024 bytes is far below the 64 KiB payload, so the write is stopped part-way.
        const rlimit limit { 1024, 1024 };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(3);
        // Exit code 0 when toFile reports failure as expected, 1 when it reports success; _exit
        // leaves the child without running the test process's exit handlers.
        _exit(big.toFile(path) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write reported success; 3: no limit could be set";
    EXPECT_EQ(readAll(path), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "Settings-Basis.json" });

    // In the parent, with no limit, the same document writes, which shows that the failure above
    // came from the limit.
    ASSERT_TRUE(big.toFile(path)) << "without the limit the same write succeeds";
    EXPECT_EQ(readAll(path), big.toString().toUtf8());
}

} // namespace
