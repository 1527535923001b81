/*
 * Collects the service's start-up chores and helpers: the report folder, a device serial kept in
 * the settings store, the user-agent string, crash report upload, and start-up of profiles set to
 * launch with the system. It also adds or removes the start-with-Windows entry and the firewall
 * exception, and clears a profile's browser cache folder. initData runs the directory, serial and
 * screen steps in that order, logging before each.
 */
#include "storeops/service_utility.h"

#include "service_utility/cache_cleaning.h"
#include "service_utility/crash_report_upload.h"
#include "storeops/db/json_db.h"
#include "storeops/db/json_db_browser.h"
#include "storeops/db/json_db_updater.h"
#include "storeops/profile/agent_context.h"
#include "storeops/profile/profile_manager.h"

#include <hostos/hash.h>
#include <hostos/os_version_info.h>
#include <hostos/win/shell.h>
#include <toolbox/config.h>
#include <toolbox/kivra_path_info.h>
#include <toolbox/log/normal_log.h>
#include <toolbox/process.h>
#include <toolbox/report_files.h>

#include <QDir>
#include <QRegularExpression>

namespace storeops::utility {

namespace {

const QString kLogSource = QStringLiteral("src/service_utility");
const QString kStartupEntryName = QStringLiteral("青禾桌商家版");
const QString kProductAgent = QStringLiteral("Kivra/4.2.3");

// Each entry carries the source folder and the caller's line, which callers pass as __LINE__.
void logMessage(const QString& text, int line)
{
    toolbox::log::NormalLog(QStringLiteral("message"), kLogSource, line) << text;
}

void initSN()
{
    // Upper-case hexadecimal in 8-4-4-4-12 groups; anything else, an empty serial included, is
    // replaced with a newly created one.
    static const QRegularExpression serial(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    if (!serial.match(sn()).hasMatch())
        setSN(hostos::hash::createUuid());
}

} // namespace

void initData()
{
    logMessage(QStringLiteral("before initDirectory"), __LINE__);
    initDirectory();
    logMessage(QStringLiteral("before initSN"), __LINE__);
    initSN();
    logMessage(QStringLiteral("before initScreenResolution"), __LINE__);
    // Called only for its effect: the first call fixes the cached screen geometry.
    screenResolution();
}

void initDirectory()
{
    QDir().mkpath(toolbox::kivraPathInfo()->reportDir());
}

QString sn()
{
    return settingsStore().reader().sn();
}

void setSN(const QString& serial)
{
    settingsStore().writer().setSN(serial);
}

QString ua(const QString& id)
{
    const auto version = hostos::oSVersionInfo();
    // For version 6.1 on a 64-bit system this gives "6.1_x64".
    QString os = QStringLiteral("%1.%2").arg(version->majorVersion()).arg(version->minorVersion());
    if (version->isX64())
        os += QStringLiteral("_x64");
    // An empty id falls back to the stored serial.
    return QStringLiteral("Dumel/1 PC/1 Windows/%1 %2 ID/%3")
        .arg(os, kProductAgent, id.isEmpty() ? sn() : id);
}

void feedBackCrashInfo()
{
    CrashReportUpload::Settings settings;
    // A refused folder is empty here: nothing of it is sent.
    settings.reportDir = toolbox::utility::privateReportDir();
    settings.uploadUrl = settingsStore().reader().apiUrl(QStringLiteral("crash-report"));
    settings.userAgent = ua(QString());
    settings.archiveName = toolbox::Config::get()->version() + QStringLiteral(".zip");
    // Uploads always go direct (ProxyConfig::needSetProxy is false).
    CrashReportUpload(settings).run();
}

bool hasRelationalExeRunning()
{
    return toolbox::process::hasLauncherRunning() || toolbox::process::hasKivraAppRunning();
}

void launchAutoStartApp(const std::function<bool(int profileId)>& start)
{
    // The return value of start is ignored, so a profile that fails to start does not keep the
    // others from starting.
    for (const auto& profile : ProfileManager::profileList()) {
        if (profile->userConfig().isLaunchAfterSystemStartupEnabled)
            start(profile->id());
    }
}

void updateStartupSetting()
{
    // Keeps the system start-up entry in step with the stored setting; adding and removing both
    // use the same fixed entry name.
    if (settingsStore().reader().hasAppLaunchAtStartUp()) {
        // The programs' icon, which the build installs beside the resource packs.
        hostos::win::startWithWindows(kStartupEntryName, toolbox::kivraPathInfo()->serviceExePath(),
            QStringLiteral("run"),
            QDir(toolbox::kivraPathInfo()->resourcesDir()).filePath(QStringLiteral("kivra.png")));
    } else {
        hostos::win::cancelStartWithWindows(kStartupEntryName);
    }
}

bool cleanCache(int profileId)
{
    return cleanCacheFolder(toolbox::kivraPathInfo()->cefcacheDir(profileId));
}

bool removeCache(int profileId)
{
    return removeCacheFolder(toolbox::kivraPathInfo()->cefcacheDir(profileId));
}

void throughXPFireWall()
{
    hostos::win::throughSystemFireWall(
        toolbox::kivraPathInfo()->serviceExePath(), kStartupEntryName + QStringLiteral("服务进程"));
}

QRect screenResolution()
{
    // Read once, on the first call; later screen changes are not seen.
    static const QRect screen = primaryScreenGeometry();
    return screen;
}

} // namespace storeops::utility
