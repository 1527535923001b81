/*
 * Writes names and bytes as a zip archive at path, replacing any file there. It returns false on
 * any failure, in which case the deleter discards the archive instead of closing it.
 */
#include <testsupport/zip_pack.h>

#include <QFile>

#include <zip.h>

#include <memory>

namespace testsupport {

namespace {

// An archive not closed successfully is thrown away, so a failed write leaves no half-written pack.
struct ZipDiscarder
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

} // namespace

bool writePack(const QString& path, const QMap<QString, QByteArray>& entries)
{
    int error = 0;
    std::unique_ptr<zip_t, ZipDiscarder> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive)
        return false;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // With freep 0 the buffer is neither copied nor owned, and libzip reads it at zip_close,
        // so entries must outlive that call.
        zip_source_t* source = zip_source_buffer(archive.get(), it.value().constData(), it.value().size(), 0);
        if (!source)
            return false;
        if (zip_file_add(archive.get(), it.key().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A source that was not added is still the caller's to free.
            zip_source_free(source);
            return false;
        }
    }
    if (zip_close(archive.get()) != 0)
        return false;
    // A successful zip_close has already freed the archive, so the deleter must not discard it
    // again.
    archive.release();
    return true;
}

} // namespace testsupport
