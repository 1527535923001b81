/*
 * Tests KivraPathInfo. The program folder is known before a QCoreApplication exists and stays the
 * same once one does. Each derived path sits at a fixed place under either the program folder or
 * the generic writable data folder, and kivraPathInfo() gives an equal handle on every call.
 */
#include "toolbox/kivra_path_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using toolbox::KivraPathInfo;

TEST(KivraPathInfo, ProgramFolderIsKnownBeforeTheApplicationObject)
{
    // The test only holds while no application object exists yet; the assertion stops it
    // otherwise.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const KivraPathInfo paths;
    // KIVRA_BIN_DIR is defined by the build outside this file; canonicalFilePath resolves links so
    // that both sides compare in the same form.
    EXPECT_EQ(paths.kivraDir(), QFileInfo(QStringLiteral(KIVRA_BIN_DIR)).canonicalFilePath());

    int argc = 1;
    char name[] = "toolbox_tests";
    char* argv[] = { name, nullptr };
    // Once an application exists, a new instance still reports the same folder.
    const QCoreApplication app(argc, argv);
    EXPECT_EQ(KivraPathInfo().kivraDir(), paths.kivraDir());
}

TEST(KivraPathInfo, Layout)
{
    const auto paths = toolbox::kivraPathInfo();
    EXPECT_EQ(paths, toolbox::kivraPathInfo());
    const QString program = paths->kivraDir();
    const QString data
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Dumel/Kivra";
    // Profile ids go into the path as written, so -1 gives "/Profiles/-1".
    const std::pair<QString, QString> expected[] = {
        { paths->resourcesDir(), program + "/Resources" },
        { paths->updatesDir(), program + "/Updates" },
        { paths->reportDir(), program + "/report" },
        { paths->kivraExePath(), program + "/Kivra" },
        { paths->launcherExePath(), program + "/kivra_launcher" },
        { paths->serviceExePath(), program + "/kivra_agent" },
        { paths->installerExePath(), program + "/kivra_installer" },
        { paths->sorbanePakPath(), program + "/Resources/sorbane.pak" },
        { paths->driversPakPath(), program + "/Resources/drivers.pak" },
        { paths->appdataDir(), data },
        { paths->cefcacheDir(), data + "/BrowserCache" },
        { paths->profilesDir(), data + "/Profiles" },
        { paths->profileDir(7), data + "/Profiles/7" },
        { paths->profileDir(-1), data + "/Profiles/-1" },
        { paths->cefcacheDir(7), data + "/Profiles/7/BrowserCache" },
    };
    for (const auto& [actual, wanted] : expected)
        EXPECT_EQ(actual, wanted);
    // The data folder exists, while asking for profile paths does not create the Profiles folder.
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_FALSE(QFileInfo::exists(data + "/Profiles"));
}
