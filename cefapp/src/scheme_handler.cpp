/*
 * Serves the application's scheme from a resource source. The factory makes a handler only for the
 * exact scheme name, and each handler gets its own copy of the source. A handler fetches its whole
 * body once in LoadData; the engine then asks for its size and copies it out in pieces through
 * CopyData.
 */
#include "cefapp/scheme_handler.h"

#include "cefapp/app.h"

#include <cstring>
#include <utility>

namespace cefapp::scheme {

KivraSchemeHandler::KivraSchemeHandler(const QString& schemeName, ResourceSource source)
    : PageshellSchemeHandler(schemeName)
    , source_(std::move(source))
{
}

void KivraSchemeHandler::LoadData(const QString& path)
{
    // The pack keeps the web application under a folder named after the scheme.
    QString packPath = path;
    // Only handlers for App::kSchemeName get the prefix: for "dist/index.html" the source is asked
    // for "<scheme>/dist/index.html".
    if (GetSchemeName() == QLatin1String(App::kSchemeName))
        packPath = GetSchemeName() + QLatin1Char('/') + path;
    // Without a source the body is empty, so a missing source, a missing file and an empty file
    // all answer 404.
    data_ = source_ ? source_(packPath) : QByteArray();
    if (data_.isEmpty())
        SetStatusCode(404);
}

int KivraSchemeHandler::GetDataSize()
{
    return data_.size();
}

void KivraSchemeHandler::CopyData(void* destination, int offset, int count)
{
    // Refuses negative offsets, empty copies and ranges past the end; comparing against size -
    // count avoids adding offset and count. With 10000 bytes, offset 8192 and count 1808 pass,
    // while count 1809 copies nothing.
    if (offset < 0 || count < 1 || offset > data_.size() - count)
        return;
    std::memcpy(destination, data_.constData() + offset, static_cast<size_t>(count));
}

SchemeHandlerFactory::SchemeHandlerFactory(ResourceSource source)
    : source_(std::move(source))
{
}

std::unique_ptr<pageshell::PageshellSchemeHandler> SchemeHandlerFactory::Create(
    const QString& schemeName, const QString&)
{
    // Compared byte for byte, so a differently cased or longer name gets nullptr.
    if (schemeName.toUtf8() != QByteArray(App::kSchemeName))
        return nullptr;
    return std::make_unique<KivraSchemeHandler>(QString::fromLatin1(App::kSchemeName), source_);
}

} // namespace cefapp::scheme
