/*
 * Builds a plain-text report of the application's folders, the system's folders and version, and
 * each profile's in-use state. systemInfoLines gathers the text as lines. writeSystemInfoLog then
 * streams them into a QSaveFile, which replaces the target file only when the whole write
 * succeeds.
 */
#include "service_utility/system_info_log.h"

#include "storeops/profile/profile_manager.h"

#include <hostos/os_path_info.h>
#include <hostos/os_version_info.h>
#include <toolbox/kivra_path_info.h>

#include <QSaveFile>
#include <QTextStream>

namespace storeops::utility {

namespace {

QString flag(bool value)
{
    // Booleans print as 1 or 0, for example "is XP: 0".
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

void appendSectionEnd(QStringList& lines)
{
    // Two empty strings become two blank lines between sections, once each line gets its line
    // feed.
    lines << QString() << QString();
}

} // namespace

QStringList systemInfoLines()
{
    QStringList lines;
    const auto paths = toolbox::kivraPathInfo();
    lines << QStringLiteral("*********************KivraPathInfo****************************")
          << QStringLiteral("Kivra dir: ") + paths->kivraDir()
          << QStringLiteral("Kivra AppData: ") + paths->appdataDir();
    appendSectionEnd(lines);

    const auto os = hostos::oSPathInfo();
    lines << QStringLiteral("***********************OsPathInfo****************************")
          << QStringLiteral("temp dir: ") + os->dirTemp() << QStringLiteral("system dir: ") + os->dirSystem()
          << QStringLiteral("appdata dir: ") + os->dirAppdata()
          << QStringLiteral("desktop dir: ") + os->dirDesktop()
          << QStringLiteral("pscript dir: ") + os->dirPScript()
          << QStringLiteral("exe command: ") + os->exeCommand()
          << QStringLiteral("exe rundll: ") + os->exeRundll()
          << QStringLiteral("exe cscript: ") + os->exeCScript()
          << QStringLiteral("exe pnputil: ") + os->exePnputil();
    appendSectionEnd(lines);

    const auto version = hostos::oSVersionInfo();
    lines << QStringLiteral("*********************OSVersionInfo****************************")
          << QStringLiteral("version: %1.%2").arg(version->majorVersion()).arg(version->minorVersion())
          << QStringLiteral("is XP: ") + flag(version->isXP())
          << QStringLiteral("is Win8: ") + flag(version->isWin8())
          << QStringLiteral("caption: ") + version->caption()
          << QStringLiteral("csdversion: ") + version->csdVersion()
          << QStringLiteral("architecture: ") + version->architecture();
    appendSectionEnd(lines);

    // The last section gets no blank lines after it; the text ends with the last profile line.
    lines << QStringLiteral("*********************ProfileState****************************");
    for (const auto& profile : ProfileManager::profileList()) {
        lines << profile->name() + QStringLiteral(": ")
                + (profile->isUsing() ? QStringLiteral("is using") : QStringLiteral("not using"));
    }
    return lines;
}

bool writeSystemInfoLog(const QString& path)
{
    QSaveFile file(path);
    // When opening fails nothing is written, and any existing file at the path stays as it was.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    for (const QString& line : systemInfoLines())
        stream << line << '\n';
    stream.flush();
    // Until commit succeeds the old file stays in place; a write error while streaming makes
    // commit return false and discards the temporary file.
    return file.commit();
}

} // namespace storeops::utility
