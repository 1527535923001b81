/*
 * Provides clipboard access, window focus, screen size, and opening of web addresses or files with
 * the desktop's default handler. Each call that needs the GUI first checks that the running
 * application object is a QGuiApplication, and returns an empty or false result otherwise. Opening
 * goes through platform::openWithDesktop only after the input passes a check. An address must use
 * http or https and have a host. A file must be a regular file whose resolved path lies under one
 * of platform::ownFolders().
 */
#include "hostos/sys/desktop.h"

#include "platform/app_folders.h"
#include "platform/desktop_opener.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace hostos::sys {
namespace {

bool hasGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QClipboard* clipboard()
{
    return hasGuiApplication() ? QGuiApplication::clipboard() : nullptr;
}

bool isInsideOwnFolders(const QString& canonicalPath)
{
    for (const QString& folder : platform::ownFolders()) {
        // The added slash keeps a sibling such as /data/Kivra2 from matching the folder
        // /data/Kivra, and keeps the folder itself from matching.
        if (canonicalPath.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace

bool changeWndToForeground(QWidget* widget)
{
    if (!widget)
        return false;
    widget->activateWindow();
    widget->raise();
    return true;
}

QString clipboardData()
{
    QClipboard* board = clipboard();
    return board ? board->text(QClipboard::Clipboard) : QString();
}

bool setClipboardData(const QString& text)
{
    QClipboard* board = clipboard();
    if (!board)
        return false;
    board->setText(text, QClipboard::Clipboard);
    return true;
}

bool launchDefaultBrowser(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return platform::openWithDesktop(url);
}

bool openFileByDefaultExe(const QString& path)
{
    const QFileInfo file(path);
    // canonicalFilePath resolves symbolic links and .. parts and is empty for a missing file, so a
    // link inside the own folders that points outside fails the folder check.
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile() || !isInsideOwnFolders(canonical))
        return false;
    return platform::openWithDesktop(QUrl::fromLocalFile(canonical));
}

QRect screenResolution()
{
    if (!hasGuiApplication())
        return QRect();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace hostos::sys
