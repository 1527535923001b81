#pragma once

#include "netfetch/post_req_info.h"

#include <common/ref_ptr.h>

#include <QString>

#include <memory>

namespace transporter {

namespace detail {
class CurlEasy;
}

// Posts to a URL fixed at creation. The static operations block the calling thread until the
// server has answered; they may run on several threads at once.
class Uploader
{
    struct Passkey
    {
    };

public:
    Uploader(const QString& url, Passkey);
    ~Uploader();
    Uploader(const Uploader&) = delete;
    Uploader& operator=(const Uploader&) = delete;

    // Null when libcurl gives no handle.
    static common::RefPtr<Uploader> create(const QString& url);

    // POST of formFilePath as the multipart part formFieldName (with fields as further parts), or
    // of fields as a form-encoded body. True only when the server answered 2xx.
    static bool uploadFile(const PostReqInfo& request);

    // POST of the payload's UTF-8 bytes as the body (fields replace it when there are any).
    // True only when the server answered 2xx.
    static bool postPayLoad(const PostReqInfo& request);

private:
    std::unique_ptr<detail::CurlEasy> easy;
};

} // namespace transporter
