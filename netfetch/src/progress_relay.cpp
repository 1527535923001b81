/*
 * Passes libcurl's progress callback on to the request's ProgressCallback, with only the download
 * total and the downloaded count; the upload figures are dropped.
 */
#include "progress_relay.h"

namespace transporter::detail {
namespace {

int relay(void* callback, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t)
{
    if (!callback)
        return 1;
    const auto& progress = *static_cast<const ProgressCallback*>(callback);
    // A nonzero result from the callable makes libcurl abort the transfer.
    return progress(static_cast<double>(downloadTotal), static_cast<double>(downloaded));
}

} // namespace

void attachProgress(CURL* handle, const ProgressCallback* progress)
{
    if (!progress || !*progress) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
        return;
    }
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<ProgressCallback*>(progress));
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &relay);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

} // namespace transporter::detail
