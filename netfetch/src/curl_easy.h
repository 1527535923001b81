#pragma once

#include <QString>

#include <curl/curl.h>

#include <memory>

namespace transporter::detail {

// One libcurl easy handle with the settings every transfer of ours carries: http and https only
// (also after a redirect), no signals, a connect time-out and a stall limit. Certificate checks stay
// at libcurl's defaults, which verify.
class CurlEasy
{
public:
    CurlEasy();

    bool isValid() const { return handle != nullptr; }
    CURL* get() const { return handle.get(); }

    void setUrl(const QString& url);
    void setUserAgent(const QString& userAgent);
    void setProxy(const QString& proxy, int proxyType);
    // timeoutSeconds <= 0 sets no overall limit; the stall limit applies whatever it is.
    void setLimits(int timeoutSeconds, int stallSeconds);
    void setVerboseWhenDebugging();

    CURLcode perform();
    long responseCode() const;
    // The transfer completed and the server answered 2xx.
    bool succeeded(CURLcode code) const;

private:
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle;
};

bool isSuccessStatus(long status);

} // namespace transporter::detail
