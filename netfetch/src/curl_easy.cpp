#include "curl_easy.h"

#include "netfetch/curl_runtime.h"

#include <QByteArray>

namespace transporter::detail {
namespace {

constexpr long connectTimeoutSeconds = 20;
// Below one byte per second over the stall time counts as a server that stopped answering.
constexpr long stallBytesPerSecond = 1;
constexpr long defaultStallSeconds = 30;
// Server data and pages supply our URLs; libcurl would otherwise also follow file://, smb:// and more.
constexpr const char* allowedProtocols = "http,https";

} // namespace

bool isSuccessStatus(long status)
{
    return status >= 200 && status < 300;
}

CurlEasy::CurlEasy()
    : handle(initialize() ? curl_easy_init() : nullptr, &curl_easy_cleanup)
{
    if (!handle)
        return;
    curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, allowedProtocols);
    curl_easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, allowedProtocols);
    curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    setLimits(0, defaultStallSeconds);
}

void CurlEasy::setUrl(const QString& url)
{
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.toUtf8().constData());
}

void CurlEasy::setUserAgent(const QString& userAgent)
{
    if (!userAgent.isEmpty())
        curl_easy_setopt(handle.get(), CURLOPT_USERAGENT, userAgent.toUtf8().constData());
}

void CurlEasy::setProxy(const QString& proxy, int proxyType)
{
    if (proxy.isEmpty())
        return;
    curl_easy_setopt(handle.get(), CURLOPT_PROXY, proxy.toUtf8().constData());
    curl_easy_setopt(handle.get(), CURLOPT_PROXYTYPE, static_cast<long>(proxyType));
}

void CurlEasy::setLimits(int timeoutSeconds, int stallSeconds)
{
    curl_easy_setopt(
        handle.get(), CURLOPT_TIMEOUT, timeoutSeconds > 0 ? static_cast<long>(timeoutSeconds) : 0L);
    const long stall = stallSeconds > 0 ? stallSeconds : defaultStallSeconds;
    curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, stallBytesPerSecond);
    curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME, stall);
}

void CurlEasy::setVerboseWhenDebugging()
{
    // The trace carries headers, cookies and proxy credentials, so it stays off unless asked for.
    if (!qEnvironmentVariableIsEmpty("KIVRA_CURL_VERBOSE"))
        curl_easy_setopt(handle.get(), CURLOPT_VERBOSE, 1L);
}

CURLcode CurlEasy::perform()
{
    return curl_easy_perform(handle.get());
}

long CurlEasy::responseCode() const
{
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

bool CurlEasy::succeeded(CURLcode code) const
{
    return code == CURLE_OK && isSuccessStatus(responseCode());
}

} // namespace transporter::detail
