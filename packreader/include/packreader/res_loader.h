#pragma once

#include "packreader/res_file_if.h"

#include <common/ref_ptr.h>

#include <QMap>
#include <QString>

#include <mutex>

namespace resource {

class ZipArchive;

// One resource pack (a zip file), opened read-only once per process and kept open. Every operation
// may be called from any thread.
class ResLoader
{
public:
    explicit ResLoader(const QString& packPath);
    ~ResLoader();
    ResLoader(const ResLoader&) = delete;
    ResLoader& operator=(const ResLoader&) = delete;

    // The process-wide loader of exactly this path, created on first request whether or not the
    // pack opens; a pack that failed to open is not retried.
    static common::RefPtr<ResLoader> get(const QString& packPath);

    // A new reader of the entry, not yet open. The loader keeps the latest reader of each name.
    common::RefPtr<ResFileIF> getFile(const QString& name);

    // The entry's text (see ResFileIF::readAll); empty for a missing or empty entry.
    QString getFileText(const QString& name);

private:
    common::RefPtr<ZipArchive> archive;
    std::mutex readersMutex;
    QMap<QString, common::RefPtr<ResFileIF>> readers;
};

} // namespace resource
