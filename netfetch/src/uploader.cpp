/*
 * Runs the blocking POST operations, each on its own Uploader, so the handle's settings last for
 * that one request only. uploadFile sends a multipart form when formFieldName is set, and
 * otherwise a form-encoded body if there are fields. postPayLoad always sets a body, taken from
 * the fields or else from the payload. Both throw away the server's answer, set no overall
 * time-out beside the stall limit, and succeed only for a completed transfer with a 2xx status.
 */
#include "netfetch/uploader.h"

#include "curl_easy.h"
#include "form_body.h"

#include <QFile>

namespace transporter {
namespace {

using MimeForm = std::unique_ptr<curl_mime, decltype(&curl_mime_free)>;

// The file part comes first, then one text part per field in key order; a null result tells the
// caller to send nothing.
MimeForm buildForm(CURL* handle, const PostReqInfo& request)
{
    MimeForm form(curl_mime_init(handle), &curl_mime_free);
    if (!form)
        return form;
    curl_mimepart* filePart = curl_mime_addpart(form.get());
    curl_mime_name(filePart, request.formFieldName.toUtf8().constData());
    // libcurl would still send an empty part for a file it cannot read.
    if (curl_mime_filedata(filePart, QFile::encodeName(request.formFilePath).constData()) != CURLE_OK)
        return MimeForm(nullptr, &curl_mime_free);
    for (auto it = request.fields.cbegin(); it != request.fields.cend(); ++it) {
        curl_mimepart* part = curl_mime_addpart(form.get());
        curl_mime_name(part, it.key().toUtf8().constData());
        curl_mime_data(part, it.value().toUtf8().constData(), CURL_ZERO_TERMINATED);
    }
    return form;
}

// Takes every answer byte without keeping it, so that libcurl does not write the body to standard
// output.
size_t discardAnswer(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void setBody(CURL* handle, const QByteArray& body)
{
    // The size is set before COPYPOSTFIELDS so that libcurl copies exactly that many bytes; the
    // QByteArray can be freed afterwards.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body.constData());
}

} // namespace

Uploader::Uploader(const QString& url, Passkey)
    : easy(std::make_unique<detail::CurlEasy>())
{
    if (!easy->isValid())
        return;
    easy->setUrl(url);
    curl_easy_setopt(easy->get(), CURLOPT_WRITEFUNCTION, &discardAnswer);
}

Uploader::~Uploader() = default;

common::RefPtr<Uploader> Uploader::create(const QString& url)
{
    auto uploader = common::makeRef<Uploader>(url, Passkey());
    // Passkey is private, so callers outside the class obtain an Uploader only here; a handle that
    // failed to initialise gives null.
    return uploader->easy->isValid() ? uploader : nullptr;
}

bool Uploader::uploadFile(const PostReqInfo& request)
{
    const auto uploader = create(request.url);
    if (!uploader)
        return false;
    detail::CurlEasy& easy = *uploader->easy;
    easy.setUserAgent(request.userAgent);
    MimeForm form(nullptr, &curl_mime_free);
    if (!request.formFieldName.isEmpty()) {
        form = buildForm(easy.get(), request);
        if (!form)
            return false;
        curl_easy_setopt(easy.get(), CURLOPT_MIMEPOST, form.get());
    } else {
        const QByteArray body = detail::formBody(request.fields);
        if (!body.isEmpty())
            setBody(easy.get(), body);
    }
    easy.setProxy(request.proxy, request.proxyType);
    easy.setLimits(0, request.stallTimeout);
    return easy.succeeded(easy.perform());
}

bool Uploader::postPayLoad(const PostReqInfo& request)
{
    const auto uploader = create(request.url);
    if (!uploader)
        return false;
    detail::CurlEasy& easy = *uploader->easy;
    const QByteArray fields = detail::formBody(request.fields);
    setBody(easy.get(), fields.isEmpty() ? request.payload.toUtf8() : fields);
    easy.setVerboseWhenDebugging();
    easy.setProxy(request.proxy, request.proxyType);
    easy.setUserAgent(request.userAgent);
    easy.setLimits(0, request.stallTimeout);
    return easy.succeeded(easy.perform());
}

} // namespace transporter
