/*
 * Writes a zip archive with libzip. The constructor creates or truncates the file, addFile queues
 * files under checked entry names, and close writes everything out. A unique pointer owns the
 * handle, and its deleter closes the archive if close was never called.
 */
#include "toolbox/zip_creator.h"

#include <common/func.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <zip.h>

namespace toolbox {
namespace {

bool isPlainRelativeName(const QString& name)
{
    // Entry names must be relative, use forward slashes, and have no empty, . or .. segment. For
    // example, a/b.txt passes, while a//b, a/ and ../x are refused.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

void ZipCreator::ArchiveCloser::operator()(zip* archive) const
{
    if (zip_close(archive) != 0)
        zip_discard(archive);
}

ZipCreator::ZipCreator(const QString& archivePath)
{
    // On failure libzip stores its error code in error_ and the pointer stays null, so every later
    // call returns false.
    archive_.reset(zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error_));
    if (archive_)
        error_ = 0;
}

ZipCreator::~ZipCreator() = default;

bool ZipCreator::addFile(const QString& filePath, const QString& entryName)
{
    if (!archive_ || !isPlainRelativeName(entryName))
        return false;
    // libzip opens the file only when it writes the archive, where one unreadable file would spoil it all.
    const QFileInfo file(filePath);
    if (!file.isFile() || !file.isReadable())
        return false;
    zip_source_t* source = zip_source_file(archive_.get(), QFile::encodeName(filePath).constData(), 0,
        static_cast<zip_int64_t>(common::func::fileLength(filePath)));
    if (!source)
        return false;
    if (zip_file_add(archive_.get(), entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        // libzip takes ownership of the source only when the add succeeds, so here it is still
        // ours to free.
        zip_source_free(source);
        return false;
    }
    return true;
}

bool ZipCreator::close()
{
    if (!archive_)
        return false;
    // The handle is released first so the deleter does not close it a second time. After close,
    // the object refuses all further work.
    zip* archive = archive_.release();
    if (zip_close(archive) == 0)
        return true;
    zip_discard(archive);
    return false;
}

} // namespace toolbox
