#include "netfetch/downloader.h"

#include "curl_easy.h"
#include "file_sink.h"
#include "progress_relay.h"

#include <common/func.h>
#include <common/qstring_conversion.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace transporter {
namespace {

// Keeps the body of a 2xx answer in memory, up to maxContentSize.
struct ContentSink
{
    CURL* handle;
    QByteArray body;

    static size_t write(char* data, size_t size, size_t count, void* sink)
    {
        ContentSink& self = *static_cast<ContentSink*>(sink);
        const size_t length = size * count;
        long status = 0;
        curl_easy_getinfo(self.handle, CURLINFO_RESPONSE_CODE, &status);
        if (!detail::isSuccessStatus(status)
            || self.body.size() + static_cast<qint64>(length) > maxContentSize)
            return 0;
        self.body.append(data, static_cast<int>(length));
        return length;
    }
};

// Everything of the request but its URL and the sink.
void applyDownloadSettings(detail::CurlEasy& easy, const DownloaderReqInfo& request, qint64 offset)
{
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    easy.setUserAgent(request.userAgent);
    detail::attachProgress(handle, &request.progress);
    easy.setProxy(request.proxy, request.proxyType);
    easy.setLimits(request.timeout, request.stallTimeout);
    curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
}

qint64 fileLimit(const DownloaderReqInfo& request)
{
    return request.expectedSize > 0 ? request.expectedSize : maxDownloadSize;
}

} // namespace

Downloader::Downloader(const QString& url)
    : easy(std::make_unique<detail::CurlEasy>())
{
    if (easy->isValid())
        easy->setUrl(url);
}

Downloader::~Downloader() = default;

bool Downloader::downLoad(const DownloaderReqInfo& request)
{
    if (!easy->isValid())
        return false;
    const QFileInfo target(request.localPath);
    QDir().mkpath(target.absolutePath());
    const bool existed = target.exists();
    QFile file(request.localPath);
    if (request.localPath.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;

    detail::FileSink sink(file, easy->get(), fileLimit(request));
    curl_easy_setopt(easy->get(), CURLOPT_WRITEFUNCTION, &detail::FileSink::write);
    curl_easy_setopt(easy->get(), CURLOPT_WRITEDATA, &sink);
    applyDownloadSettings(*easy, request, request.resumeOffset);
    CURLcode code = easy->perform();
    if (code == CURLE_RANGE_ERROR && request.resumeOffset > 0) {
        // The server sends whole bodies only: take the whole body again instead of appending it.
        sink.restartFile();
        applyDownloadSettings(*easy, request, 0);
        code = easy->perform();
    }
    // The last bytes may still sit in the file's buffer: a write that fails there fails the download.
    const bool ok = easy->succeeded(code) && file.flush();
    file.close();
    // A file that outgrew its limit is not what the caller asked for, resumed or not.
    if (sink.overLimit() || (!ok && !existed && file.size() == 0))
        file.remove();
    return ok;
}

bool Downloader::downloadFile(const DownloaderReqInfo& request)
{
    DownloaderReqInfo copy(request);
    if (copy.resume)
        copy.resumeOffset = common::func::fileLength(copy.localPath);
    Downloader downloader(copy.url);
    return downloader.downLoad(copy);
}

QString Downloader::downloadFileContent(const DownloaderReqInfo& request)
{
    Downloader downloader(request.url);
    detail::CurlEasy& easy = *downloader.easy;
    if (!easy.isValid())
        return QString();
    ContentSink sink { easy.get(), QByteArray() };
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &ContentSink::write);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
    applyDownloadSettings(easy, request, request.resumeOffset);
    if (!easy.succeeded(easy.perform()))
        return QString();
    return common::get_qstring(sink.body.constData());
}

} // namespace transporter
