#pragma once

#include <QMultiMap>
#include <QString>

#include <memory>

namespace pageshell {

// What a handler answers for its request.
struct SchemeResponse
{
    int status = 0;
    QString mimeType;
    QMultiMap<QString, QString> headers;
};

// Serves one request of a custom scheme: turns the URL into a resource path, chooses the MIME type and
// streams the bytes that a subclass loads. Made by the program's SchemeHandlerFactory for each request;
// every call runs on TID_IO, one after the other, so LoadData may block that thread.
class PageshellSchemeHandler
{
public:
    explicit PageshellSchemeHandler(const QString& schemeName);
    virtual ~PageshellSchemeHandler() = default;
    PageshellSchemeHandler(const PageshellSchemeHandler&) = delete;
    PageshellSchemeHandler& operator=(const PageshellSchemeHandler&) = delete;

    QString GetSchemeName() const { return schemeName_; }
    // By the path's suffix, exact case; "text/html" for any other suffix.
    static QString GetMimeType(const QString& path);
    // The URL without "<scheme>://", cut at the first '#' or '?', without one trailing '/', with
    // ".html" appended when the last component has no suffix.
    static QString GetResourcePath(const QString& url, const QString& schemeName);

    // Never refuses a request: a missing resource shows as status 404.
    virtual bool ProcessRequest(const QString& url);
    virtual void GetResponseHeaders(SchemeResponse& response, qint64& responseLength);
    // False, with bytesRead 0, once everything was read.
    virtual bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead);
    virtual void Cancel() { }

protected:
    // Once per request, before the headers: keep the bytes of the path, or SetStatusCode(404).
    virtual void LoadData(const QString& path) = 0;
    virtual int GetDataSize() = 0;
    // Called only with 1 <= count <= size - offset.
    virtual void CopyData(void* destination, int offset, int count) = 0;

    void SetStatusCode(int status) { statusCode_ = status; }
    int GetStatusCode() const { return statusCode_; }

private:
    int statusCode_ = 200;
    QString mimeType_;
    QMultiMap<QString, QString> headers_;
    unsigned int offset_ = 0;
    QString schemeName_;
};

// Makes the handler of each request of the schemes it was added for (PageshellInitializer::AddScheme).
// Called on TID_IO; a null handler fails the request.
class SchemeHandlerFactory
{
public:
    virtual ~SchemeHandlerFactory() = default;
    virtual std::unique_ptr<PageshellSchemeHandler> Create(const QString& schemeName, const QString& url) = 0;
};

} // namespace pageshell
