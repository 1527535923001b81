/*
 * Sends a HEAD request on a fresh handle and returns the status, or 0 when the handle or the
 * transfer fails; a stall time of 0 makes setLimits use its default.
 */
#include "netfetch/utility.h"

#include "curl_easy.h"

namespace transporter::utility {

int testUrl(const QString& url, const QString& userAgent, int timeoutSeconds)
{
    detail::CurlEasy easy;
    if (!easy.isValid())
        return 0;
    easy.setLimits(timeoutSeconds, 0);
    easy.setUserAgent(userAgent);
    easy.setUrl(url);
    curl_easy_setopt(easy.get(), CURLOPT_NOBODY, 1L);
    if (easy.perform() != CURLE_OK)
        return 0;
    return static_cast<int>(easy.responseCode());
}

} // namespace transporter::utility
