#pragma once

#include "netfetch/downloader_req_info.h"

#include <QString>

#include <memory>

namespace transporter {

// The largest answer downloadFileContent keeps in memory; its callers fetch small JSON documents.
constexpr qint64 maxContentSize = 4 * 1024 * 1024;
// The largest file a download writes when the caller does not know the size to expect.
constexpr qint64 maxDownloadSize = 1024ll * 1024 * 1024;

namespace detail {
class CurlEasy;
}

// One libcurl handle whose URL is fixed at construction. All calls block the calling thread until
// the transfer ends; a Downloader is used by one thread at a time, different ones in parallel.
class Downloader
{
public:
    explicit Downloader(const QString& url);
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Appends the answer to request.localPath, asking the server for bytes from request.resumeOffset.
    // True only for a 2xx answer that arrived whole. A 206 is appended; a server that ignores the
    // range gets the file rewritten from its first byte. Any other status leaves the file untouched.
    // A file that would grow past request.expectedSize (or maxDownloadSize) stops the transfer, fails
    // and is removed.
    bool downLoad(const DownloaderReqInfo& request);

    // downLoad on a fresh handle; with request.resume the offset is the current length of the file.
    static bool downloadFile(const DownloaderReqInfo& request);

    // The body of a 2xx answer up to its first NUL byte; empty for any other status, a body longer than
    // maxContentSize and a transport failure.
    static QString downloadFileContent(const DownloaderReqInfo& request);

private:
    std::unique_ptr<detail::CurlEasy> easy;
};

} // namespace transporter
