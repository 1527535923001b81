/*
 * Expresses shell integrations as freedesktop desktop entries saved by platform::DesktopEntry.
 * Autostart registration writes a .desktop file into the autostart folder under the generic config
 * location. Every name goes through isSafeEntryName before a file is written or removed. The
 * firewall and device-manager calls always return false. The printer panel starts
 * system-config-printer when it is found on PATH, and otherwise opens the local CUPS web page.
 */
#include "hostos/win/shell.h"

#include "platform/desktop_entry.h"
#include "platform/desktop_opener.h"
#include "platform/entry_name.h"
#include "platform/program_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace hostos::win {
namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");

QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart");
}

} // namespace

bool startWithWindows(
    const QString& name, const QString& program, const QString& arguments, const QString& iconPath)
{
    if (!platform::isSafeEntryName(name))
        return false;
    const QString folder = autostartFolder();
    if (!QDir().mkpath(folder))
        return false;
    const QFileInfo file(program);
    // The program's folder becomes the working folder, and the entry file is named after the given
    // name, so "Kivra Agent" gives autostart/Kivra Agent.desktop.
    return createShortcut(file.absoluteFilePath(), file.absolutePath(), name, iconPath,
        folder + QLatin1Char('/') + name + kDesktopSuffix, arguments);
}

bool cancelStartWithWindows(const QString& name)
{
    if (!platform::isSafeEntryName(name))
        return false;
    // Fails when no such entry file exists, so a second cancel returns false.
    return QFile::remove(autostartFolder() + QLatin1Char('/') + name + kDesktopSuffix);
}

bool createShortcut(const QString& target, const QString& workingFolder, const QString& description,
    const QString& iconPath, const QString& shortcutPath, const QString& arguments)
{
    const QFileInfo file(shortcutPath);
    // Only the entry file's name is checked, not its folder.
    if (!platform::isSafeEntryName(file.fileName()))
        return false;
    platform::DesktopEntry entry;
    entry.name = file.completeBaseName();
    entry.comment = description;
    entry.icon = iconPath;
    entry.workingFolder = workingFolder;
    entry.program = target;
    // splitCommand applies shell-like quoting, so "two words" in quotes stays one argument.
    entry.arguments = QProcess::splitCommand(arguments);
    return entry.save(shortcutPath);
}

bool throughSystemFireWall(const QString&, const QString&)
{
    return false;
}

bool launchDeviceManager()
{
    return false;
}

bool launchPrinterPanel()
{
    const QString panel = QStandardPaths::findExecutable(QStringLiteral("system-config-printer"));
    if (!panel.isEmpty()) {
        platform::ProgramStart start;
        start.program = panel;
        return platform::startDetached(start);
    }
    // Port 631 on localhost is the CUPS web interface.
    return platform::openWithDesktop(QUrl(QStringLiteral("http://localhost:631/")));
}

} // namespace hostos::win
