#pragma once

#include "netfetch/downloader_req_info.h"

#include <QString>

#include <memory>

namespace transporter {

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
    bool downLoad(const DownloaderReqInfo& request);

    // downLoad on a fresh handle; with request.resume the offset is the current length of the file.
    static bool downloadFile(const DownloaderReqInfo& request);

    // The response body up to its first NUL byte, whatever the status; empty on a transport failure.
    static QString downloadFileContent(const DownloaderReqInfo& request);

private:
    std::unique_ptr<detail::CurlEasy> easy;
};

} // namespace transporter
