#pragma once

#include <QString>

#include <functional>

namespace transporter {

// Receives (total bytes to download, bytes downloaded so far) on the downloading thread; a non-zero
// result aborts the transfer. The total is 0 while the server has not said how much will come.
using ProgressCallback = std::function<int(double total, double now)>;

struct DownloaderReqInfo
{
    explicit DownloaderReqInfo(const QString& url);

    QString url;
    QString userAgent; // sent only when not empty
    int timeout = 5; // whole transfer, seconds; <= 0 sets no limit of its own
    int stallTimeout = 30; // seconds without a byte moving before the transfer is abandoned
    QString localPath; // target of downloadFile
    // The whole file's size when the caller knows it (0: unknown, maxDownloadSize applies): a file
    // growing past it fails the download.
    qint64 expectedSize = 0;
    bool resume = false; // downloadFile continues from the current length of localPath
    qint64 resumeOffset = 0; // byte offset asked of the server; downloadFile overwrites it on resume
    ProgressCallback progress;
    QString proxy; // empty: direct connection
    int proxyType = 0; // libcurl proxy type number, applied with proxy
};

} // namespace transporter
