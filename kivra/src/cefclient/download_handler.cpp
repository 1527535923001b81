/*
 * Turns a download request into a user-chosen save and a stream of progress reports.
 * handleDownload connects progress and state changes, each posting a DownloadRecord through the
 * client, then shows a modal save dialog. An empty choice cancels; otherwise the chosen folder and
 * name are set and the download accepted.
 */
#include "cefclient/download_handler.h"

#include "app_global/app_global.h"
#include "cefclient/cef_initializer.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QVariant>
#include <QWebEngineDownloadItem>

namespace cefclient {

namespace {

// Requested and interrupted states both become 0.
DownloadRecord recordOf(QWebEngineDownloadItem* download)
{
    DownloadRecord record;
    switch (download->state()) {
    case QWebEngineDownloadItem::DownloadInProgress:
        record.state = 1;
        break;
    case QWebEngineDownloadItem::DownloadCompleted:
        record.state = 2;
        break;
    case QWebEngineDownloadItem::DownloadCancelled:
        record.state = 3;
        break;
    default:
        record.state = 0;
        break;
    }
    // For example "/tmp" and "a.pdf" give "/tmp/a.pdf".
    record.fullPath = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    record.receivedBytes = download->receivedBytes();
    record.totalBytes = download->totalBytes();
    return record;
}

void report(QWebEngineDownloadItem* download)
{
    // With no client the report is dropped.
    const auto client = app_global::cefInitializer()->GetClient();
    if (client)
        client->PostUIMessage(kDownloadMessage, QVariant::fromValue(recordOf(download)));
}

} // namespace

void handleDownload(QWebEngineDownloadItem* download)
{
    if (!download || download->state() != QWebEngineDownloadItem::DownloadRequested)
        return;
    QPointer<QWebEngineDownloadItem> guarded(download);
    QObject::connect(download, &QWebEngineDownloadItem::downloadProgress, download, [guarded] {
        if (guarded)
            report(guarded);
    });
    // Also reports a download the user cancelled in the dialog.
    QObject::connect(download, &QWebEngineDownloadItem::stateChanged, download, [guarded] {
        if (guarded)
            report(guarded);
    });
    const QString suggested = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    // The dialog runs its own event loop, during which the item can be destroyed; hence the guard
    // check next.
    const QString path = QFileDialog::getSaveFileName(nullptr, QString(), suggested);
    if (!guarded)
        return;
    // An empty path means the dialog was dismissed; cancel() changes the state, so a report with
    // state 3 goes out.
    if (path.isEmpty()) {
        download->cancel();
        return;
    }
    // Splits the chosen path into the folder and name the engine saves under.
    const QFileInfo target(path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    download->accept();
}

} // namespace cefclient
