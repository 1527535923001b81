/*
 * Connects Qt WebEngine's custom-scheme requests to the program's PageshellSchemeHandler objects.
 * requestStarted numbers each job and keeps a guarded pointer to it, then serve runs the handler
 * on TID_IO and collects its whole response. The result is posted back to the GUI thread, where
 * finish answers the job. A job that Qt has deleted in the meantime is dropped.
 */
#include "scheme_handler_adapter.h"

#include "pageshell/engine_thread.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

namespace pageshell {

SchemeHandlerAdapter::SchemeHandlerAdapter(
    const std::shared_ptr<SchemeHandlerFactory>& factory, const QString& schemeName, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , factory_(factory)
    , schemeName_(schemeName)
{
}

void SchemeHandlerAdapter::requestStarted(QWebEngineUrlRequestJob* job)
{
    // The numbers let the IO task refer to its job without touching the job object off the GUI
    // thread.
    const quint64 number = ++nextNumber_;
    jobs_.insert(number, job);
    const QString url = QString::fromUtf8(job->requestUrl().toEncoded());
    // A page (frame) navigation accepts HTML first; sub-resources and XHR do not.
    const bool navigation = job->requestHeaders().value("Accept").startsWith("text/html");
    // The task captures copies and a guarded pointer, so it does not depend on the adapter
    // outliving it.
    QPointer<SchemeHandlerAdapter> self(this);
    const auto factory = factory_;
    const QString scheme = schemeName_;
    const bool posted = PostTask(TID_IO, [self, factory, scheme, url, number, navigation] {
        const Result result = serve(factory, scheme, url);
        QMetaObject::invokeMethod(
            self.data(),
            [self, number, navigation, result] {
                if (self)
                    self->finish(number, navigation, result);
            },
            Qt::QueuedConnection);
    });
    // If the task cannot be posted, the job fails at once instead of waiting forever.
    if (!posted) {
        jobs_.remove(number);
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
    }
}

SchemeHandlerAdapter::Result SchemeHandlerAdapter::serve(
    const std::shared_ptr<SchemeHandlerFactory>& factory, const QString& schemeName, const QString& url)
{
    // With no handler from the factory, the result keeps its default status of 404 and no data.
    Result result;
    std::unique_ptr<PageshellSchemeHandler> handler = factory->Create(schemeName, url);
    if (!handler)
        return result;
    handler->ProcessRequest(url);
    SchemeResponse response;
    qint64 length = 0;
    handler->GetResponseHeaders(response, length);
    result.status = response.status;
    result.mimeType = response.mimeType;
    if (response.status == 404)
        return result;
    if (length > 0)
        result.data.reserve(static_cast<int>(length));
    char buffer[64 * 1024];
    int read = 0;
    // The body is read in 64 KiB chunks until ReadResponse returns false; the reported length is
    // only used to reserve space.
    while (handler->ReadResponse(buffer, sizeof buffer, read))
        result.data.append(buffer, read);
    return result;
}

void SchemeHandlerAdapter::finish(quint64 number, bool navigation, const Result& result)
{
    // take removes the entry, so a result is used at most once. The QPointer is null if Qt already
    // deleted the job.
    const QPointer<QWebEngineUrlRequestJob> job = jobs_.take(number);
    if (!job)
        return;
    if (result.status == 404) {
        // A missing page shows blank, as the engine's empty 404 did; a missing sub-resource must fail so
        // that the page's onerror and XHR see it.
        if (navigation) {
            // An empty buffer answers the navigation as an empty text/html page. Each buffer is
            // deleted once its job is destroyed.
            auto* buffer = new QBuffer();
            buffer->open(QIODevice::ReadOnly);
            connect(job.data(), &QObject::destroyed, buffer, &QObject::deleteLater);
            job->reply(QByteArrayLiteral("text/html"), buffer);
        } else {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        }
        return;
    }
    auto* buffer = new QBuffer();
    buffer->setData(result.data);
    buffer->open(QIODevice::ReadOnly);
    connect(job.data(), &QObject::destroyed, buffer, &QObject::deleteLater);
    job->reply(result.mimeType.toUtf8(), buffer);
}

} // namespace pageshell
