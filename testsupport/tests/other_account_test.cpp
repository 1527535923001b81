// The second local account the tests act as adds no account or group to the machine, and takes its
// folders with it. Needs root (to act as it); skipped otherwise.
#include "testsupport/other_account.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

using testsupport::OtherAccount;

namespace {

QByteArray accountFiles()
{
    QByteArray text;
    for (const char* name : { "/etc/passwd", "/etc/group", "/etc/shadow", "/etc/gshadow" }) {
        QFile file(QString::fromLatin1(name));
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    return text;
}

TEST(OtherAccountTest, IsAnIdNoAccountOrGroupNames)
{
    const QByteArray before = accountFiles();
    OtherAccount account;
    if (const std::string why = account.prepare(); !why.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(accountFiles(), before) << "an account or group was added";
    EXPECT_EQ(::getpwuid(account.id()), nullptr);
    EXPECT_EQ(::getgrgid(account.id()), nullptr);

    // What it makes is its own.
    const QString made = QDir(account.home()).filePath(QStringLiteral("made"));
    ASSERT_EQ(account.runIntruder({ QStringLiteral("make"), made }),
        QStringList { made + QStringLiteral(" made") });
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, account.id());
    EXPECT_EQ(status.st_gid, account.id());
}

TEST(OtherAccountTest, ItsFoldersGoWithIt)
{
    QString home;
    {
        OtherAccount account;
        if (const std::string why = account.prepare(); !why.empty())
            GTEST_SKIP() << why;
        home = account.home();
        const QString made = QDir(home).filePath(QStringLiteral("tmp/made"));
        ASSERT_EQ(account.runIntruder({ QStringLiteral("make"), made }),
            QStringList { made + QStringLiteral(" made") });
    }
    EXPECT_FALSE(QFileInfo::exists(home)) << home.toStdString();
}

} // namespace
