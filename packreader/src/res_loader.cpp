/*
 * Keeps one ResLoader per pack path in a process-wide cache under a mutex. Each loader owns one
 * ZipArchive, and every ZipResFile it hands out shares it. getFileText opens a fresh reader, reads
 * it whole, then closes it.
 */
#include "packreader/res_loader.h"

#include "zip_archive.h"
#include "zip_res_file.h"

namespace resource {

ResLoader::ResLoader(const QString& packPath)
    : archive(common::makeRef<ZipArchive>(packPath))
{
}

ResLoader::~ResLoader() = default;

common::RefPtr<ResLoader> ResLoader::get(const QString& packPath)
{
    static std::mutex cacheMutex;
    static QMap<QString, common::RefPtr<ResLoader>> cache;
    std::lock_guard<std::mutex> guard(cacheMutex);
    // operator[] inserts a null entry for a new path, so the lookup and the creation happen under
    // one lock; a loader whose pack failed to open stays cached.
    common::RefPtr<ResLoader>& loader = cache[packPath];
    if (!loader)
        loader = common::makeRef<ResLoader>(packPath);
    return loader;
}

common::RefPtr<ResFileIF> ResLoader::getFile(const QString& name)
{
    common::RefPtr<ResFileIF> reader = common::makeRef<ZipResFile>(name, archive);
    std::lock_guard<std::mutex> guard(readersMutex);
    // A later reader of the same name replaces this one in the map; callers that still hold the
    // old one keep it alive.
    readers[name] = reader;
    return reader;
}

QString ResLoader::getFileText(const QString& name)
{
    const common::RefPtr<ResFileIF> reader = getFile(name);
    if (!reader->open())
        return QString();
    const QString text = reader->readAll();
    reader->close();
    return text;
}

} // namespace resource
