/*
 * Serves files for one custom scheme. ProcessRequest turns the URL into a resource path, picks a
 * MIME type and loads the data. GetResponseHeaders then reports the status and headers, and
 * repeated ReadResponse calls hand out the bytes, advancing offset_ from the start to the end of
 * the data.
 */
#include "pageshell/scheme_handler.h"

#include <QFileInfo>
#include <QHash>

namespace pageshell {

PageshellSchemeHandler::PageshellSchemeHandler(const QString& schemeName)
    : schemeName_(schemeName)
{
}

QString PageshellSchemeHandler::GetMimeType(const QString& path)
{
    static const QHash<QString, QString> types {
        { QStringLiteral("html"), QStringLiteral("text/html") },
        { QStringLiteral("css"), QStringLiteral("text/css") },
        { QStringLiteral("js"), QStringLiteral("text/javascript") },
        { QStringLiteral("png"), QStringLiteral("image/png") },
        { QStringLiteral("jpg"), QStringLiteral("image/jpg") },
        { QStringLiteral("mp3"), QStringLiteral("audio/mpeg") },
        { QStringLiteral("ogg"), QStringLiteral("audio/ogg") },
        { QStringLiteral("ttf"), QStringLiteral("text/plain") },
        { QStringLiteral("svg"), QStringLiteral("image/svg+xml") },
        { QStringLiteral("woff"), QStringLiteral("application/x-font-woff") },
        { QStringLiteral("eot"), QStringLiteral("application/octet-stream") },
    };
    // The lookup is by the suffix after the last dot and is case-sensitive. Unknown or missing
    // suffixes fall back to text/html; for example, "data.json" gives "text/html".
    return types.value(QFileInfo(path).suffix(), QStringLiteral("text/html"));
}

QString PageshellSchemeHandler::GetResourcePath(const QString& url, const QString& schemeName)
{
    QString path = url.mid(schemeName.size() + 3);
    const int hash = path.indexOf(QLatin1Char('#'));
    const int query = path.indexOf(QLatin1Char('?'));
    int cut = -1;
    if (hash >= 0 && query >= 0)
        cut = qMin(hash, query);
    else
        cut = hash >= 0 ? hash : query;
    if (cut >= 0)
        path.truncate(cut);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".html");
    return path;
}

bool PageshellSchemeHandler::ProcessRequest(const QString& url)
{
    const QString path = GetResourcePath(url, schemeName_);
    mimeType_ = GetMimeType(path);
    // Only text types get a charset, for example "text/css; charset=utf-8".
    if (mimeType_.startsWith(QStringLiteral("text/")))
        headers_.insert(QStringLiteral("Content-Type"), mimeType_ + QStringLiteral("; charset=utf-8"));
    LoadData(path);
    return true;
}

void PageshellSchemeHandler::GetResponseHeaders(SchemeResponse& response, qint64& responseLength)
{
    response.status = statusCode_;
    // A 404 reports no MIME type or headers and a length of 0.
    if (statusCode_ == 404) {
        responseLength = 0;
        return;
    }
    response.mimeType = mimeType_;
    response.headers = headers_;
    responseLength = GetDataSize();
}

bool PageshellSchemeHandler::ReadResponse(void* dataOut, int bytesToRead, int& bytesRead)
{
    const unsigned int size = static_cast<unsigned int>(GetDataSize());
    int count = bytesToRead;
    // The count is clamped to the bytes left. With a size of 100, offset_ at 80 and 64 asked for,
    // 20 are copied. The next call gets 0 and returns false, which ends the read loop.
    if (offset_ + static_cast<unsigned int>(bytesToRead) > size)
        count = static_cast<int>(size - offset_);
    bytesRead = count;
    if (count <= 0) {
        bytesRead = 0;
        return false;
    }
    CopyData(dataOut, static_cast<int>(offset_), count);
    offset_ += static_cast<unsigned int>(count);
    return true;
}

} // namespace pageshell
