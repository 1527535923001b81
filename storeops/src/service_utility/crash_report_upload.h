#pragma once

#include <QString>
#include <QStringList>

namespace storeops::utility {

// One upload of the crash files that the report index of a report folder lists: they, with a fresh
// system-information log, go to the server as one zip archive in the form part "report". Only regular
// files (not links) inside the report folder are sent; the sent files and the index are deleted only
// after a 2xx answer, while the archive and the log never outlive the run. Runs on the caller's thread
// and blocks for the upload.
class CrashReportUpload
{
public:
    struct Settings
    {
        QString reportDir; // absolute
        QString uploadUrl;
        QString userAgent;
        QString archiveName; // "<version>.zip", made in the report folder
        int stallTimeoutSeconds = 30; // no byte moving for this long ends the upload as failed
    };

    explicit CrashReportUpload(const Settings& settings);

    // False when nothing was recorded or the server did not take the archive.
    bool run();

private:
    QStringList acceptedRecords() const;
    QString entryName(const QString& canonicalPath) const;
    bool buildArchive(const QStringList& records, const QString& logPath) const;

    Settings settings_;
    QString reportDir_; // canonical
};

} // namespace storeops::utility
