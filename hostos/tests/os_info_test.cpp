/*
 * Tests OSVersionInfo and OSPathInfo on Linux. An OSVersionInfo built on a root directory takes
 * its caption from PRETTY_NAME in etc/os-release, or in usr/lib/os-release when etc has none, with
 * quotes and escapes removed. writeFile builds such trees in temporary directories, and the tests
 * on the running system check the shared instances and the XDG data folder.
 */
#include "hostos/os_path_info.h"
#include "hostos/os_version_info.h"

#include "scoped_environment_variable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hostos;

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    // A failed ASSERT here returns from writeFile only; the calling test goes on and fails at its
    // next expectation.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(OSVersionInfo, CaptionFromOsReleaseFixture)
{
    // The macro is pasted in front of the literal, so it must expand to a string literal.
    const OSVersionInfo info(QStringLiteral(KIVRA_TEST_DATA_DIR "/debian-root"));
    EXPECT_EQ(info.caption(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_TRUE(info.csdVersion().isEmpty());
}

TEST(OSVersionInfo, CaptionQuotingForms)
{
    struct Case
    {
        const char* content;
        const char* caption;
    };
    // Covers a bare value, single quotes, double quotes with backslash escapes, a commented-out
    // line before a UTF-8 value, and a file without PRETTY_NAME, which gives an empty caption.
    const Case cases[] = {
        { "PRETTY_NAME=Plain\n", "Plain" },
        { "NAME=x\nPRETTY_NAME='Single quoted'\n", "Single quoted" },
        { "PRETTY_NAME=\"Escaped \\\"name\\\" \\\\ here\"\n", "Escaped \"name\" \\ here" },
        { "# PRETTY_NAME=\"comment\"\n\nPRETTY_NAME=\"Ünïcode 1\"\n", "Ünïcode 1" },
        { "NAME=\"No pretty name\"\n", "" },
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        writeFile(root.filePath(QStringLiteral("etc/os-release")), c.content);
        // Streaming the content names the failing case in the message.
        EXPECT_EQ(OSVersionInfo(root.path()).caption(), QString::fromUtf8(c.caption)) << c.content;
    }
}

TEST(OSVersionInfo, OsReleaseFallsBackToUsrLibOnlyWithoutEtc)
{
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("usr/lib/os-release")), "PRETTY_NAME=\"Vendor\"\n");
    EXPECT_EQ(OSVersionInfo(root.path()).caption(), QStringLiteral("Vendor"));

    // Once etc/os-release exists it wins over usr/lib/os-release, even in the same root.
    writeFile(root.filePath(QStringLiteral("etc/os-release")), "PRETTY_NAME=\"Admin\"\n");
    EXPECT_EQ(OSVersionInfo(root.path()).caption(), QStringLiteral("Admin"));

    QTemporaryDir empty;
    EXPECT_TRUE(OSVersionInfo(empty.path()).caption().isEmpty());
}

TEST(OSVersionInfo, RunningSystem)
{
    const auto info = oSVersionInfo();
    // Two calls compare equal as pointers, so each call returns the same shared object.
    EXPECT_EQ(info, oSVersionInfo());
    EXPECT_GT(info->majorVersion(), 0);
    EXPECT_FALSE(info->isXP());
    EXPECT_FALSE(info->isWin8());
    EXPECT_FALSE(info->currentUserName().isEmpty());
#if defined(__x86_64__)
    EXPECT_EQ(info->architecture(), QStringLiteral("x64"));
    EXPECT_TRUE(info->isX64());
    EXPECT_FALSE(info->isX86());
#endif
}

TEST(OSPathInfo, FoldersFromXdgAndNoWindowsTools)
{
    QTemporaryDir data;
    // The variable is set before OSPathInfo is built, so the constructor reads the temporary
    // directory as the data home.
    const ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const OSPathInfo info;
    EXPECT_EQ(info.dirAppdata(), data.path());
    EXPECT_FALSE(info.dirTemp().isEmpty());
    // Every Windows folder and tool path is empty on this platform.
    for (const QString& empty : { info.dirSystem(), info.dirPScript(), info.exeCommand(), info.exeRundll(),
             info.exeCScript(), info.exePnputil() })
        EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(oSPathInfo(), oSPathInfo());
}
