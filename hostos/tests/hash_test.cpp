/*
 * Checks the file digest and UUID helpers. Digests come back as upper-case hex, and a file that
 * cannot be read gives an empty string. UUIDs are upper-case 8-4-4-4-12 text, either bare or in
 * braces.
 */
#include "hostos/hash.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hostos::hash;

TEST(HostosHash, FileDigestsAreUpperCaseHex)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty"));
    const QString abc = dir.filePath(QStringLiteral("abc"));
    // Opening for writing creates the file with zero bytes, which gives the digest of empty input.
    QFile(empty).open(QIODevice::WriteOnly);
    QFile file(abc);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();

    EXPECT_EQ(calculateFileSha1Hash(empty), QStringLiteral("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"));
    EXPECT_EQ(calculateFileSha1Hash(abc), QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    EXPECT_EQ(calculateFileMd5Hash(abc), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    // A missing file yields an empty string rather than the digest of nothing.
    EXPECT_TRUE(calculateFileSha1Hash(dir.filePath(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(calculateFileMd5Hash(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(HostosHash, UuidTextForms)
{
    const QRegularExpression plain(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString a = createUuid();
    EXPECT_TRUE(plain.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, createUuid());

    const QString braced = createUuidWithBrace();
    // 38 is the 36 characters of the bare form plus the two braces.
    ASSERT_EQ(braced.size(), 38);
    EXPECT_TRUE(braced.startsWith(QLatin1Char('{')) && braced.endsWith(QLatin1Char('}')));
    EXPECT_TRUE(plain.match(braced.mid(1, 36)).hasMatch());
}
