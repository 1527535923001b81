/*
 * Checks file names and folders before update files are placed on disk. isPlainFileName turns away
 * names that could point outside a folder. pathInFolder builds a path only inside the folder's
 * resolved location, following links. commonFolder returns the shared leading part of two resolved
 * paths.
 */
#include "update/path_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace storeops::update::path_guard {

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString pathInFolder(const QString& folder, const QString& name)
{
    if (!isPlainFileName(name))
        return QString();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty() || !QFileInfo(canonicalFolder).isDir())
        return QString();
    const QString path = QDir(canonicalFolder).filePath(name);
    const QFileInfo entry(path);
    // A name that is not present yet is accepted as it is; an existing entry or a link goes on to
    // the check below.
    if (!entry.exists() && !entry.isSymLink())
        return path;
    const QFileInfo target(entry.canonicalFilePath());
    // An entry is kept only if it resolves to a file directly in the folder; a link that points
    // elsewhere or does not resolve gives an empty result.
    if (target.filePath().isEmpty() || target.isDir() || target.absolutePath() != canonicalFolder)
        return QString();
    return path;
}

QString commonFolder(const QString& first, const QString& second)
{
    const QString a = QFileInfo(first).canonicalFilePath();
    const QString b = QFileInfo(second).canonicalFilePath();
    if (a.isEmpty() || b.isEmpty())
        return QString();
    const QStringList aParts = a.split(QLatin1Char('/'));
    const QStringList bParts = b.split(QLatin1Char('/'));
    QStringList shared;
    for (int i = 0; i < aParts.size() && i < bParts.size() && aParts[i] == bParts[i]; ++i)
        shared.append(aParts[i]);
    const QString common = shared.join(QLatin1Char('/'));
    // Paths sharing only their root, like "/a" and "/b", split into "" and a name, so the join is
    // empty and "/" is returned.
    return common.isEmpty() ? QStringLiteral("/") : common;
}

} // namespace storeops::update::path_guard
