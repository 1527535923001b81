/*
 * Replaces files inside an allowed root as one step. Every destination is first resolved and
 * confined to the root. Backups left by an interrupted run are restored, each existing destination
 * is copied to a backup beside it, and then each source is copied over its destination. If any
 * copy fails the backups are put back; on success the backups and the sources are removed.
 * restoreBackups lets a caller put backups back on its own.
 */
#include "toolbox/replacer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVector>

#include <cstdio>

namespace toolbox {
namespace {

const char kBackupSuffix[] = "_KivraBak";

struct Entry
{
    QString source;
    QString destination;
};

QString backupPath(const QString& destination)
{
    return destination + QLatin1String(kBackupSuffix);
}

bool isInside(const QString& path, const QString& root)
{
    // Comparing against root plus '/' keeps a sibling that shares the start from passing: with
    // root "/a/b", both "/a/b" and "/a/b/c" are inside, but "/a/bc" is not.
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// The destination with every link and ".." resolved; empty when it leads outside root or names no file.
QString confinedDestination(const QString& destination, const QString& root)
{
    const QFileInfo info(destination);
    const QString name = info.fileName();
    // A path ending in a separator, ".", or ".." names no file to replace.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    // Only the folder is made canonical, since the file itself may not exist yet; an empty result
    // means the folder is missing.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || !isInside(folder, root))
        return QString();
    const QString path = QDir(folder).filePath(name);
    // A plain file or an absent one is kept as the destination, and an existing folder is refused.
    if (!QFileInfo(path).isSymLink())
        return QFileInfo(path).isDir() ? QString() : path;
    // A link is followed to its final target, which must itself sit in a folder inside root and
    // not be a folder; it is the target, not the link, that gets replaced.
    const QString target = QFileInfo(path).canonicalFilePath();
    return !target.isEmpty() && isInside(QFileInfo(target).absolutePath(), root) && !QFileInfo(target).isDir()
        ? target
        : QString();
}

// Writes a copy beside `to` and renames it into place: `to` is never partly written or missing.
bool copyAtomically(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so returning
    // early without commit discards the partial copy.
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            return false;
    }
    return out.commit();
}

bool renameOver(const QString& from, const QString& to)
{
    // On POSIX, rename replaces an existing `to` in one step.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool exists(const QString& path)
{
    const QFileInfo info(path);
    // A dangling link counts as present, since QFileInfo::exists follows links and would miss it.
    return info.exists() || info.isSymLink();
}

// A backup left by an interrupted run holds the content from before that run.
bool restoreLeftoverBackups(const QVector<Entry>& entries)
{
    for (const Entry& entry : entries) {
        const QString backup = backupPath(entry.destination);
        if (exists(backup) && !renameOver(backup, entry.destination))
            return false;
    }
    return true;
}

// Puts each backup back; a backup whose restore failed stays. True when all were restored.
bool rollBack(const QVector<QString>& backedUp)
{
    bool restored = true;
    // The rename is evaluated before the &&, so every backup is tried even after one has failed.
    for (const QString& destination : backedUp)
        restored = renameOver(backupPath(destination), destination) && restored;
    return restored;
}

} // namespace

bool Replacer::replace(const QMap<QString, QString>& sourceToDestination, const QString& allowedRoot)
{
    // A QMap walks its keys in sorted order, so the copies happen in source path order.
    QList<QPair<QString, QString>> ordered;
    for (auto it = sourceToDestination.cbegin(); it != sourceToDestination.cend(); ++it)
        ordered.append({ it.key(), it.value() });
    return replaceInOrder(ordered, allowedRoot);
}

bool Replacer::replaceInOrder(
    const QList<QPair<QString, QString>>& sourceToDestination, const QString& allowedRoot)
{
    // Resolved once so every destination is compared with the same canonical root; a missing root,
    // or a root that is a file, fails the call before anything is touched.
    const QString root = QFileInfo(allowedRoot).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return false;
    QVector<Entry> entries;
    for (const auto& pair : sourceToDestination) {
        const QString destination = confinedDestination(pair.second, root);
        // One bad pair refuses the whole batch before any file changes.
        if (pair.first.isEmpty() || destination.isEmpty())
            return false;
        entries.append({ pair.first, destination });
    }

    // Content from before an interrupted run is put back before new backups are taken, so the new
    // backups do not overwrite it.
    if (!restoreLeftoverBackups(entries))
        return false;

    QVector<QString> backedUp;
    for (const Entry& entry : entries) {
        // A destination that does not exist yet gets no backup.
        if (!exists(entry.destination))
            continue;
        if (!copyAtomically(entry.destination, backupPath(entry.destination))) {
            // Backups already made are removed, so a failed backup step leaves the destinations as
            // they were.
            for (const QString& destination : backedUp)
                QFile::remove(backupPath(destination));
            return false;
        }
        backedUp.append(entry.destination);
    }

    bool copied = true;
    // copyAtomically is evaluated before the &&, so every copy is attempted even after one has
    // failed.
    for (const Entry& entry : entries)
        copied = copyAtomically(entry.source, entry.destination) && copied;

    if (!copied) {
        // A backup that cannot be renamed back stays beside its destination, where the next
        // replaceInOrder restores it before anything else.
        rollBack(backedUp);
        return false;
    }
    for (const QString& destination : backedUp)
        QFile::remove(backupPath(destination));
    // The sources are removed only after every destination holds its copy and the backups are
    // gone.
    for (const Entry& entry : entries)
        QFile::remove(entry.source);
    return true;
}

bool Replacer::replace(const QString& source, const QString& destination, const QString& allowedRoot)
{
    if (source.isEmpty() || destination.isEmpty())
        return false;
    // A single pair goes through the same confinement, backup and rollback as a batch.
    return replace(QMap<QString, QString> { { source, destination } }, allowedRoot);
}

int Replacer::restoreBackups(const QStringList& destinations, const QString& allowedRoot)
{
    const QString root = QFileInfo(allowedRoot).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return -1;
    // Counts the backups put back. Paths that resolve outside root, or that have no backup, are
    // skipped. A failed rename returns -1 even though the earlier restores have already happened.
    int restored = 0;
    for (const QString& path : destinations) {
        const QString destination = confinedDestination(path, root);
        if (destination.isEmpty() || !exists(backupPath(destination)))
            continue;
        if (!renameOver(backupPath(destination), destination))
            return -1;
        ++restored;
    }
    return restored;
}

} // namespace toolbox
