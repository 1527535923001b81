/*
 * Tests ResLoader against zip packs that writePack builds in a temporary directory from a map of
 * entry names to bytes. Each test gets a loader with ResLoader::get(path), then reads entries
 * either whole with getFileText or through a reader from getFile, which must be opened before it
 * yields anything. The tests pin down exact name matching, how empty and missing entries behave,
 * reader independence, caching keyed by the path text, a pack that stays missing once looked up,
 * and concurrent reads of one pack.
 */
#include <packreader/res_loader.h>
#include <testsupport/zip_pack.h>

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using resource::ResFileIF;
using resource::ResLoader;
using testsupport::writePack;

namespace {

// Builds a text of at least 300000 bytes whose lines carry the index, so every bulk entry differs
// and needs many 4096-byte reads; the loop stops once the size reaches 300000, so the result runs
// slightly past it.
QByteArray bulkEntry(int index)
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 300000; ++i)
        bytes += "entry " + QByteArray::number(index) + " line " + QByteArray::number(i) + '\n';
    return bytes;
}

class ResLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The non-ASCII name checks that getFileText decodes the entry as UTF-8.
        entries.insert(
            QStringLiteral("setting/Settings-App.json"), QStringLiteral("{\"name\": \"点单\"}").toUtf8());
        entries.insert(QStringLiteral("empty.txt"), QByteArray());
        // The explicit length 12 keeps the NUL and the bytes after it; EntryTexts expects text to
        // stop at the NUL, while the reader returns all 12 bytes.
        entries.insert(QStringLiteral("nul.txt"), QByteArray("before\0after", 12));
        entries.insert(QStringLiteral("web/static/js/deep/app.js"), "console.log(1);");
        // One bulk entry per thread of ThreadsReadingOnePackGetTheirOwnBytes, named bulk/0.bin
        // through bulk/7.bin.
        for (int i = 0; i < threadCount; ++i)
            entries.insert(QStringLiteral("bulk/%1.bin").arg(i), bulkEntry(i));
        packPath = dir.filePath(QStringLiteral("sorbane.pak"));
        // Packs stay cached for the process: one pack file per test keeps the tests apart.
        ASSERT_TRUE(writePack(packPath, entries));
    }

    static constexpr int threadCount = 8;
    QTemporaryDir dir;
    QString packPath;
    QMap<QString, QByteArray> entries;
};

TEST_F(ResLoaderTest, EntryTexts)
{
    struct Case
    {
        const char* entry;
        QString text;
    };
    // Names must match exactly: a case change or a backslash separator gives empty text, the same
    // as a missing entry or an empty one.
    const Case cases[] = {
        { "setting/Settings-App.json", QStringLiteral("{\"name\": \"点单\"}") },
        { "web/static/js/deep/app.js", QStringLiteral("console.log(1);") },
        { "nul.txt", QStringLiteral("before") },
        { "empty.txt", QString() },
        { "missing.txt", QString() },
        { "Setting/settings-app.json", QString() },
        { "setting\\Settings-App.json", QString() },
    };
    const auto loader = ResLoader::get(packPath);
    for (const Case& c : cases)
        EXPECT_EQ(loader->getFileText(QString::fromUtf8(c.entry)), c.text) << c.entry;
}

TEST_F(ResLoaderTest, ReaderGivesSizeAndBytesOnlyWhileOpen)
{
    const auto loader = ResLoader::get(packPath);
    const auto reader = loader->getFile(QStringLiteral("nul.txt"));
    ASSERT_TRUE(reader);
    char buffer[32];
    // Before open, size, read and readAll all report nothing, even though the entry exists.
    EXPECT_EQ(reader->size(), 0);
    EXPECT_EQ(reader->read(buffer, sizeof(buffer)), 0);
    EXPECT_TRUE(reader->readAll().isEmpty());

    ASSERT_TRUE(reader->open());
    EXPECT_EQ(reader->name(), QStringLiteral("nul.txt"));
    ASSERT_EQ(reader->size(), 12);
    ASSERT_EQ(reader->read(buffer, sizeof(buffer)), 12);
    EXPECT_EQ(QByteArray(buffer, 12), QByteArray("before\0after", 12));
    reader->close();
    EXPECT_EQ(reader->size(), 0);

    // An empty entry fails to open just as a missing one does.
    EXPECT_FALSE(loader->getFile(QStringLiteral("empty.txt"))->open());
    EXPECT_FALSE(loader->getFile(QStringLiteral("missing.txt"))->open());
}

TEST_F(ResLoaderTest, ReadersOfOneNameAreIndependent)
{
    const auto loader = ResLoader::get(packPath);
    const auto first = loader->getFile(QStringLiteral("web/static/js/deep/app.js"));
    const auto second = loader->getFile(QStringLiteral("web/static/js/deep/app.js"));
    // getFile returns a fresh reader on each call: closing the second leaves the first at offset
    // 7, so "console" plus the rest rebuilds the whole text.
    ASSERT_NE(first, second);
    ASSERT_TRUE(first->open());
    ASSERT_TRUE(second->open());
    char head[7];
    ASSERT_EQ(first->read(head, sizeof(head)), 7);
    second->close();
    char rest[32];
    const int n = first->read(rest, sizeof(rest));
    EXPECT_EQ(QByteArray(head, 7) + QByteArray(rest, n), "console.log(1);");
}

TEST_F(ResLoaderTest, LoadersAreCachedByExactPath)
{
    const auto loader = ResLoader::get(packPath);
    EXPECT_EQ(ResLoader::get(packPath), loader);
    // The doubled slash names the same file, but the cache key is the text, so a second loader is
    // made and it reads the same pack.
    const QString samePackOtherSpelling = dir.path() + QStringLiteral("//sorbane.pak");
    const auto other = ResLoader::get(samePackOtherSpelling);
    EXPECT_NE(other, loader);
    EXPECT_EQ(
        other->getFileText(QStringLiteral("web/static/js/deep/app.js")), QStringLiteral("console.log(1);"));
}

TEST_F(ResLoaderTest, MissingPackStaysMissing)
{
    const QString later = dir.filePath(QStringLiteral("drivers.pak"));
    // get returns a usable loader even for a path with no file; the test dereferences it without a
    // null check.
    const auto loader = ResLoader::get(later);
    EXPECT_TRUE(loader->getFileText(QStringLiteral("libusb/supported")).isEmpty());
    EXPECT_FALSE(loader->getFile(QStringLiteral("libusb/supported"))->open());

    ASSERT_TRUE(writePack(later, { { QStringLiteral("libusb/supported"), "0416,5011\n" } }));
    // The loader cached for the missing path stays empty after the file is written, because get
    // hands back that same cached loader.
    EXPECT_TRUE(ResLoader::get(later)->getFileText(QStringLiteral("libusb/supported")).isEmpty());

    const QString notAZip = dir.filePath(QStringLiteral("broken.pak"));
    QFile broken(notAZip);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a zip archive");
    broken.close();
    EXPECT_TRUE(ResLoader::get(notAZip)->getFileText(QStringLiteral("anything")).isEmpty());
}

TEST_F(ResLoaderTest, ThreadsReadingOnePackGetTheirOwnBytes)
{
    const auto loader = ResLoader::get(packPath);
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is captured by value so each thread keeps its own index, while entries and loader are
        // shared and only read.
        threads.emplace_back([&, t] {
            const QString name = QStringLiteral("bulk/%1.bin").arg(t);
            const QByteArray expected = entries.value(name);
            for (int round = 0; round < 3; ++round) {
                const auto reader = loader->getFile(name);
                // A failed open or a wrong size counts one mismatch and ends that thread.
                if (!reader->open() || reader->size() != expected.size()) {
                    ++mismatches;
                    return;
                }
                QByteArray got;
                char chunk[4096];
                for (int n; (n = reader->read(chunk, sizeof(chunk))) > 0;)
                    got.append(chunk, n);
                reader->close();
                if (got != expected)
                    ++mismatches;
                // Compares the whole-entry path with the reader path on the same name, while the
                // other threads read too.
                if (loader->getFileText(name) != QString::fromUtf8(expected))
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
