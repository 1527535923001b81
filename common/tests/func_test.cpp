/*
 * Tests the path, file, time and string helpers against a temporary file and fixed text.
 */
#include "common/func.h"
#include "common/qstring_conversion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace common;

TEST(CommonFunc, JoinPathGivesAPathQFileCanOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = func::joinPath(dir.path(), QStringLiteral("a.txt"));
    EXPECT_EQ(path, dir.path() + QStringLiteral("/a.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Seven bytes: one non-ASCII character takes two, so the length check and the decoded-text
    // check test different things.
    file.write("h\xc3\xa9llo\n");
    file.close();
    EXPECT_EQ(func::fileLength(path), 7u);
    EXPECT_EQ(func::readUTF8FileContent(path), QString::fromUtf8("h\xc3\xa9llo\n"));
    // A trailing slash on the folder gives the same path.
    EXPECT_EQ(func::joinPath(dir.path() + QStringLiteral("/"), QStringLiteral("a.txt")), path);
}

TEST(CommonFunc, MissingFileReadsEmpty)
{
    EXPECT_EQ(func::fileLength(QStringLiteral("/nonexistent/x")), 0u);
    EXPECT_TRUE(func::readUTF8FileContent(QStringLiteral("/nonexistent/x")).isEmpty());
}

TEST(CommonFunc, TimeFileNameHasNoColonOrSpace)
{
    const QString name = func::timeToFileName(func::currentTime());
    EXPECT_FALSE(name.contains(QLatin1Char(':')));
    EXPECT_FALSE(name.contains(QLatin1Char(' ')));
    // 23 is the length of currentTime's format; the replacements keep that length.
    EXPECT_EQ(name.size(), 23);
}

TEST(CommonStrings, ConversionsKeepTheText)
{
    const QString expected = QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87 ok");
    EXPECT_EQ(get_qstring("\xe4\xb8\xad\xe6\x96\x87 ok"), expected);
    EXPECT_EQ(get_qstring(std::string("\xe4\xb8\xad\xe6\x96\x87 ok")), expected);
    // A round trip through std::wstring.
    EXPECT_EQ(get_qstring(expected.toStdWString()), expected);
    // The cast selects the const char* overload, where null reads as empty.
    EXPECT_TRUE(get_qstring(static_cast<const char*>(nullptr)).isEmpty());
}
