/*
 * Computes the program's folder layout and the per-user data folders from two roots: the
 * executable's folder and the system application-data folder. kivraPathInfo builds one shared
 * instance on its first call. The constructor creates the per-user data folder; the profile and
 * cache folders are only named.
 */
#include "toolbox/kivra_path_info.h"

#include "toolbox/user_folder.h"

#include <common/func.h>
#include <hostos/os_path_info.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace toolbox {
namespace {

// Before the application object exists the kernel still knows the executable, so a path built that
// early doesn't start at the file-system root.
QString programFolder()
{
    QString folder = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    common::func::slashFix(folder);
    return folder;
}

QString under(const QString& folder, const QString& name)
{
    return folder + QDir::separator() + name;
}

} // namespace

// Members initialise in declaration order, not list order. The header must therefore declare
// kivraDir_ before the paths built on it, and appdataDir_ before cefcacheDir_ and profilesDir_.
KivraPathInfo::KivraPathInfo()
    : kivraDir_(programFolder())
    , resourcesDir_(under(kivraDir_, QStringLiteral("Resources")))
    , updatesDir_(under(kivraDir_, QStringLiteral("Updates")))
    , reportDir_(under(kivraDir_, QStringLiteral("report")))
    , appdataDir_(
          under(under(hostos::oSPathInfo()->dirAppdata(), QStringLiteral("Dumel")), QStringLiteral("Kivra")))
    , cefcacheDir_(under(appdataDir_, QStringLiteral("BrowserCache")))
    , profilesDir_(under(appdataDir_, QStringLiteral("Profiles")))
    , kivraExePath_(under(kivraDir_, QStringLiteral("Kivra")))
    , launcherExePath_(under(kivraDir_, QStringLiteral("kivra_launcher")))
    , serviceExePath_(under(kivraDir_, QStringLiteral("kivra_agent")))
    , installerExePath_(under(kivraDir_, QStringLiteral("kivra_installer")))
{
    makeUserFolder(appdataDir_);
}

QString KivraPathInfo::profileDir(int profileId) const
{
    // Profile 3 resolves to Profiles/3 under the data folder, and cefcacheDir(3) to BrowserCache
    // inside that; neither folder is created here.
    return under(profilesDir_, QString::number(profileId));
}

QString KivraPathInfo::cefcacheDir(int profileId) const
{
    return under(profileDir(profileId), QStringLiteral("BrowserCache"));
}

QString KivraPathInfo::sorbanePakPath() const
{
    return under(resourcesDir_, QStringLiteral("sorbane.pak"));
}

QString KivraPathInfo::driversPakPath() const
{
    return under(resourcesDir_, QStringLiteral("drivers.pak"));
}

common::RefPtr<KivraPathInfo> kivraPathInfo()
{
    static const common::RefPtr<KivraPathInfo> instance = common::makeRef<KivraPathInfo>();
    return instance;
}

bool enterProgramFolder()
{
    // Changes the working folder of the whole process; returns false if the folder can't be
    // entered.
    return QDir::setCurrent(programFolder());
}

} // namespace toolbox
