#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace toolbox {

// Installs downloaded files over installed ones as one step, with rollback. Every file is put in place
// by an atomic rename, so a process killed at any moment leaves each destination with its old or its new
// content, never missing; a backup ("<destination>_KivraBak") left by such a run is put back at the start
// of the next run. Destinations come from server data, so each must lie inside allowedRoot (checked on
// canonical paths, so neither ".." nor symbolic links lead out of it); otherwise nothing is touched.
// Runs on the caller's thread; calls must not overlap on the same files.
class Replacer
{
public:
    // sourceToDestination: downloaded file -> installed file, processed in the map's order.
    // True when every destination now holds its source's content; the sources are then removed.
    // On false, each destination that was backed up holds its old content again, except where that
    // restore failed: its backup then stays for the next run to put back.
    static bool replace(const QMap<QString, QString>& sourceToDestination, const QString& allowedRoot);
    // The same with (source, destination) pairs processed in the list's order: a file that tells which
    // version the others are goes last, so that a run killed half-way never shows the new version.
    static bool replaceInOrder(
        const QList<QPair<QString, QString>>& sourceToDestination, const QString& allowedRoot);
    // The same for one file; false when either path is empty.
    static bool replace(const QString& source, const QString& destination, const QString& allowedRoot);

    // Puts back the backups an interrupted run left beside these destinations (those inside
    // allowedRoot), without waiting for a run over the same files. The number put back; negative when
    // one could not be.
    static int restoreBackups(const QStringList& destinations, const QString& allowedRoot);
};

} // namespace toolbox
