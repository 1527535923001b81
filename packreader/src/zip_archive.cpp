/*
 * Opens the pack read-only with libzip; a failed open leaves a null handle that isOpen reports.
 */
#include "zip_archive.h"

#include <QFile>

namespace resource {
namespace {

zip_t* openReadOnly(const QString& path)
{
    int error = 0;
    return zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
}

} // namespace

ZipArchive::ZipArchive(const QString& path)
    : handle(openReadOnly(path), &zip_discard)
{
}

} // namespace resource
