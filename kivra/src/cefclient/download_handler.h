#pragma once

#include <QMetaType>
#include <QString>

class QWebEngineDownloadItem;

namespace cefclient {

// One progress report of a download, posted to the client as UI message 3.
struct DownloadRecord
{
    int state = 0; // 1 in progress, 2 complete, 3 cancelled, 0 otherwise
    QString fullPath;
    qint64 currentSpeed = 0; // not reported by the engine: always 0
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0;
};

// The UI message that carries a DownloadRecord.
constexpr unsigned int kDownloadMessage = 3;

// A page's download: the user picks where to save it (the suggested name filled in), then every
// progress change goes to the client as a DownloadRecord. GUI thread.
void handleDownload(QWebEngineDownloadItem* download);

} // namespace cefclient

Q_DECLARE_METATYPE(cefclient::DownloadRecord)
