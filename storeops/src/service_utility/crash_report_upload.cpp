/*
 * Uploads the crash records listed in a report folder's index file. run reads and filters the
 * index, writes a system-information log, zips the records and the log, and posts the archive. The
 * archive and the log are deleted whatever the outcome. The records and the index are deleted only
 * after a successful upload, so a failed run leaves them for the next one. Paths are compared in
 * canonical form against the canonical folder kept from construction.
 */
#include "service_utility/crash_report_upload.h"

#include "service_utility/system_info_log.h"

#include <netfetch/post_req_info.h>
#include <netfetch/uploader.h>
#include <toolbox/zip_creator.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace storeops::utility {

namespace {

const QString kIndexName = QStringLiteral("index_");
const QString kSystemInfoName = QStringLiteral("system_info.log");
const QString kEntryFolder = QStringLiteral("report/");

QStringList readIndexLines(const QString& indexPath)
{
    QFile index(indexPath);
    if (!index.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    while (!index.atEnd()) {
        QString line = QString::fromUtf8(index.readLine());
        // Both line-end bytes are removed, so lines ending in "\r\n" and in "\n" give the same
        // path; blank lines are dropped.
        line.remove(QLatin1Char('\r'));
        line.remove(QLatin1Char('\n'));
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

} // namespace

// canonicalFilePath is empty for a folder that does not exist, which makes run return false at
// once.
CrashReportUpload::CrashReportUpload(const Settings& settings)
    : settings_(settings)
    , reportDir_(QFileInfo(settings.reportDir).canonicalFilePath())
{
}

bool CrashReportUpload::run()
{
    const QDir report(settings_.reportDir);
    const QString indexPath = report.filePath(kIndexName);
    if (reportDir_.isEmpty() || !QFileInfo::exists(indexPath))
        return false;
    const QStringList records = acceptedRecords();
    // The crash hook keeps the index open from start-up, so an empty one means that nothing crashed.
    if (records.isEmpty())
        return false;

    const QString logPath = report.filePath(kSystemInfoName);
    const bool logWritten = writeSystemInfoLog(logPath);
    const QString archivePath = report.filePath(settings_.archiveName);
    bool uploaded = false;
    // A log that could not be written is left out of the archive by passing an empty path. A
    // failed archive skips the upload and counts as not uploaded.
    if (buildArchive(records, logWritten ? logPath : QString())) {
        transporter::PostReqInfo request(settings_.uploadUrl);
        request.userAgent = settings_.userAgent;
        request.formFilePath = archivePath;
        request.formFieldName = QStringLiteral("report");
        request.stallTimeout = settings_.stallTimeoutSeconds;
        uploaded = transporter::Uploader::uploadFile(request);
    }
    QFile::remove(archivePath);
    QFile::remove(logPath);
    if (!uploaded)
        return false;
    for (const QString& record : records)
        QFile::remove(record);
    QFile::remove(indexPath);
    return true;
}

// The index may name anything; only regular files of the report folder itself are sent and deleted.
QStringList CrashReportUpload::acceptedRecords() const
{
    const QDir report(reportDir_);
    const QStringList ownFiles { report.filePath(kIndexName), report.filePath(kSystemInfoName),
        report.filePath(settings_.archiveName) };
    QStringList accepted;
    for (const QString& line : readIndexLines(QDir(settings_.reportDir).filePath(kIndexName))) {
        const QFileInfo info(line);
        if (info.isSymLink() || !info.isFile())
            continue;
        const QString canonical = info.canonicalFilePath();
        // The slash keeps sibling folders out: with the report folder /data/report, a record at
        // /data/report2/a.dmp does not match. Files in subfolders do match. The index, the log and
        // the archive are excluded, so they are never sent as records or deleted with them, and a
        // record listed twice is taken once.
        if (!canonical.startsWith(reportDir_ + QLatin1Char('/')) || ownFiles.contains(canonical)
            || accepted.contains(canonical))
            continue;
        accepted.append(canonical);
    }
    return accepted;
}

QString CrashReportUpload::entryName(const QString& canonicalPath) const
{
    return kEntryFolder + QDir(reportDir_).relativeFilePath(canonicalPath);
}

bool CrashReportUpload::buildArchive(const QStringList& records, const QString& logPath) const
{
    const QString archivePath = QDir(settings_.reportDir).filePath(settings_.archiveName);
    // An archive left by an earlier run must not be extended.
    QFile::remove(archivePath);
    toolbox::ZipCreator archive(archivePath);
    for (const QString& record : records)
        archive.addFile(record, entryName(record));
    if (!logPath.isEmpty())
        archive.addFile(logPath, kEntryFolder + kSystemInfoName);
    return archive.close();
}

} // namespace storeops::utility
