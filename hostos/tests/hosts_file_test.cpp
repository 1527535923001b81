/*
 * Tests writeOrUpdateHostFile on a hosts file in a temporary directory. The fixture writes the
 * starting content and then reads back the result. A valid call drops the host name from existing
 * lines and appends one tab-separated mapping at the end. Invalid names or addresses, and a
 * missing file, leave everything as it was.
 */
#include <hostos/network.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hostos::network::writeOrUpdateHostFile;

namespace {

class HostsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("hosts"));
    }

    void write(const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray read() const
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so a failed write shows up as a content
        // mismatch.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(HostsFileTest, ReplacesTheHostsMappingAndKeepsTheRest)
{
    struct Case
    {
        const char* name;
        QByteArray before;
        QByteArray after;
    };
    // The old line for the host goes, and the new mapping is appended last with a tab. A missing
    // final line feed is added first. The name is matched in any case and removed from a line that
    // keeps its other names and comment.
    const Case cases[] = {
        { "comment and old entry", "# shop.example is ours\n127.0.0.1\tlocalhost\n10.0.0.9 shop.example\n",
            "# shop.example is ours\n127.0.0.1\tlocalhost\n10.0.0.9\tshop.example\n" },
        { "last line without line feed", "127.0.0.1 localhost",
            "127.0.0.1 localhost\n10.0.0.9\tshop.example\n" },
        { "other names on the line stay", "10.1.1.1 www.shop.example SHOP.example api # ours\n",
            "10.1.1.1\twww.shop.example api # ours\n10.0.0.9\tshop.example\n" },
        { "empty file", "", "10.0.0.9\tshop.example\n" },
    };
    for (const Case& c : cases) {
        write(c.before);
        ASSERT_TRUE(writeOrUpdateHostFile("shop.example", "10.0.0.9", path)) << c.name;
        EXPECT_EQ(read(), c.after) << c.name;
    }
}

TEST_F(HostsFileTest, RefusesInvalidInputAndLeavesTheFile)
{
    const QByteArray original = "127.0.0.1 localhost\n";
    // Line feeds that would add a line, spaces, a leading hyphen, an empty name, an octet above
    // 255 and an IPv6 address are all refused.
    const std::pair<const char*, const char*> cases[] = {
        { "shop.example\n6.6.6.6 bank.example", "10.0.0.9" },
        { "shop example", "10.0.0.9" },
        { "-shop.example", "10.0.0.9" },
        { "", "10.0.0.9" },
        { "shop.example", "10.0.0.9\n6.6.6.6 bank.example" },
        { "shop.example", "10.0.0.256" },
        { "shop.example", "::1" },
    };
    for (const auto& [host, address] : cases) {
        write(original);
        EXPECT_FALSE(writeOrUpdateHostFile(host, address, path)) << host << " " << address;
        EXPECT_EQ(read(), original);
    }
    // A missing file is an error, and the call does not create it.
    EXPECT_FALSE(writeOrUpdateHostFile("shop.example", "10.0.0.9", dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST_F(HostsFileTest, ReplacementKeepsThePermissions)
{
    write("127.0.0.1 localhost\n");
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path, permissions));
    ASSERT_TRUE(writeOrUpdateHostFile("shop.example", "10.0.0.9", path));
    // 0x7077 keeps the owner, group and other flags of QFile's permissions and leaves out the user
    // flags.
    EXPECT_EQ(QFile::permissions(path) & 0x7077, permissions & 0x7077) << "owner, group and other bits";
    // Only the hosts file remains, so the rewrite leaves no other file behind in the directory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("hosts") });
}

} // namespace
