/*
 * Both request constructors store only the URL; every other member keeps its default.
 */
#include "netfetch/downloader_req_info.h"
#include "netfetch/post_req_info.h"

namespace transporter {

DownloaderReqInfo::DownloaderReqInfo(const QString& url)
    : url(url)
{
}

PostReqInfo::PostReqInfo(const QString& url)
    : url(url)
{
}

} // namespace transporter
